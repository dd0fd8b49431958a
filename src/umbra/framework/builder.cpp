/*
 * Builder gathers facilities, a set-up step and window-event handlers, then build hands them,
 * together with a command key drawn at construction, to a new Manager. build fixes the order in
 * which facilities are added: built-ins, then the channel facility, then registered ones. Any
 * failure returns that error and no App.
 */
#include "umbra/framework/builder.h"

#include <array>
#include <cstdint>

#include "umbra/app/manager.h"
#include "umbra/bridge/bridge.h"
#include "umbra/core/fatal.h"
#include "umbra/core/z85.h"
#include "umbra/facilities/builtin/builtin_facilities.h"
#include "umbra/platform/process.h"
#include "umbra/platform/random_bytes.h"

namespace umbra {

Builder::Builder() {
  std::array<std::uint8_t, kCommandKeyBytes> bytes{};
  // Without random bytes there is no key, so construction throws FatalError.
  if (auto s = platform::fill_random_bytes(bytes); !s) throw FatalError(s.error().message);
  command_key_ = make_command_key(bytes);
}

Builder& Builder::plugin(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_handlers_.push_back(std::move(handler));
  return *this;
}

std::vector<std::string> Builder::facility_names() const {
  std::vector<std::string> names;
  for (auto& f : facilities_) names.emplace_back(f->name());
  return names;
}

Result<std::unique_ptr<App>> Builder::build(ApplicationContext context,
                                            std::unique_ptr<Backend> backend) {
  // setup_ and window_handlers_ are moved out here, so they are gone after one build.
  auto manager = std::make_unique<Manager>(std::move(context), std::move(backend), command_key_,
                                           std::move(setup_), std::move(window_handlers_));
  // The page script and the manager are both given command_key_, so the key the page sends matches
  // the one checked.
  manager->set_page_bridge(PageBridge{bridge_init_script(command_key_), dispatch_ipc});
  // The runtime is created before any facility is added.
  if (auto s = manager->create_runtime(); !s) return s.error();
  for (auto& f : make_builtin_facilities())
    if (auto s = manager->add_facility(std::move(f)); !s) return s.error();
  // The framework keeps the arguments for restarts and reads nothing from them.
  manager->snapshot_args(platform::process_arguments());
  if (auto s = manager->add_facility(make_channel_facility()); !s) return s.error();
  for (auto& f : facilities_)
    if (auto s = manager->add_facility(std::move(f)); !s) return s.error();
  // Clears the moved-from null pointers so that facility_names does not call through them.
  facilities_.clear();
  return std::make_unique<App>(std::move(manager));
}

App::App(std::unique_ptr<Manager> manager) : manager_(std::move(manager)) {}
App::~App() = default;
int App::run() { return manager_->run(); }
AppHandle App::handle() { return AppHandle(*manager_); }

}  // namespace umbra
