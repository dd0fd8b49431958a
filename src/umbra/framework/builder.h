#pragma once
// The application builder: facilities, the set-up step and window-event
// handlers are registered here, then build() makes the running application.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "umbra/app/app_handle.h"
#include "umbra/app/application_context.h"
#include "umbra/app/backend.h"
#include "umbra/app/facility.h"

namespace umbra {

class App;
class Manager;

class Builder {
 public:
  // Defaults: no facilities, a set-up step that does nothing, no handlers,
  // and a command key drawn afresh for this process.
  Builder();

  Builder& plugin(std::unique_ptr<Facility> facility);
  Builder& setup(SetupFn setup);
  Builder& on_window_event(WindowEventHandler handler);

  const std::string& command_key() const { return command_key_; }
  std::vector<std::string> facility_names() const;
  std::size_t window_event_handler_count() const { return window_handlers_.size(); }

  // Creates the manager and the runtime, initialises the built-in facilities,
  // then the channel facility, then the registered ones, in that order.
  Result<std::unique_ptr<App>> build(ApplicationContext context, std::unique_ptr<Backend> backend);

 private:
  std::string command_key_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  SetupFn setup_;
  std::vector<WindowEventHandler> window_handlers_;
};

class App {
 public:
  explicit App(std::unique_ptr<Manager> manager);
  ~App();
  // Runs the event loop until the application exits; then tells the
  // facilities, restarts if asked to, and returns the exit code.
  int run();
  AppHandle handle();

 private:
  std::unique_ptr<Manager> manager_;
};

}  // namespace umbra
