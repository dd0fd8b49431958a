#pragma once
// The running application's state, shared by every handle. Internal to the
// framework: applications reach it through AppHandle and WindowHandle.
#include <atomic>
#include <cassert>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "umbra/app/app_handle.h"
#include "umbra/app/application_context.h"
#include "umbra/app/facility.h"
#include "umbra/app/main_thread_calls.h"
#include "umbra/app/page_loads.h"
#include "umbra/core/guarded.h"

namespace umbra {

// Exit code by which the event loop is asked to end for a restart.
inline constexpr int kRestartExitCode = 2147483647;

// How long the end of the program waits for running work after cancelling
// it. Work still running then is not waited for: the process ends without
// freeing what that work may touch.
inline constexpr std::chrono::seconds kWorkDrainBound{5};

// What the command bridge gives the manager: the document-start script of
// every web view, and what a page's message is handed to.
struct PageBridge {
  std::string init_script;
  std::function<void(Manager&, WindowId, IpcMessage, IpcResponder)> dispatch;
};

// A state that only the main thread may touch; get() checks that it is there.
template <class T>
class MainThreadOnly {
 public:
  explicit MainThreadOnly(const Backend& backend) : backend_(&backend) {}
  T& get();
  // While no loop runs any more (the manager's end).
  T& after_loop() { return value_; }

 private:
  const Backend* backend_;
  T value_;
};

template <class T>
T& MainThreadOnly<T>::get() {
  assert(backend_->is_main_thread());
  return value_;
}

class Manager : public BackendSink {
 public:
  Manager(ApplicationContext context, std::unique_ptr<Backend> backend, std::string command_key,
          SetupFn setup, std::vector<WindowEventHandler> window_handlers);
  ~Manager() override;

  // Build steps, in the order the builder calls them.
  Status create_runtime();
  Status add_facility(std::unique_ptr<Facility> facility);
  void snapshot_args(std::vector<std::string> args) { args_ = std::move(args); }
  void set_page_bridge(PageBridge bridge) { bridge_ = std::move(bridge); }

  // Runs the event loop, then ends the application in one order: the windows
  // leave the screen, no new work is taken, work in flight is cancelled and
  // every worker joined, the facilities get the exit event, and a restart, if
  // one was asked for, starts the program again. Returns the exit code.
  int run();

  // BackendSink.
  void on_ready() override;
  void on_window_event(WindowId window, WindowEvent& event) override;
  void on_menu_event(const MenuEvent& event) override;
  void on_tray_event(TrayId tray, const TrayIconEvent& event) override;
  void on_scheme_request(WindowId window, std::string url, SchemeResponder respond) override;
  void on_ipc_message(WindowId window, IpcMessage message, IpcResponder respond) override;
  void on_page_load(WindowId window) override;

  // For handles and facilities.
  Backend& backend() { return *backend_; }
  const ApplicationContext& context() const { return context_; }
  const std::string& command_key() const { return command_key_; }
  const std::vector<std::string>& args() const { return args_; }
  WorkerPool& workers() { return workers_; }
  // Asked to stop when the application ends; slow work (transfers) watches it.
  std::stop_token stop_token() const { return stop_.get_token(); }
  std::vector<std::unique_ptr<Facility>>& facilities() { return facilities_; }
  Facility* facility(std::string_view name);

  std::optional<WindowHandle> window_by_label(std::string_view label);
  std::optional<std::string> window_label(WindowId window);
  std::vector<WindowHandle> windows();
  ResourceTable& resources(WindowId window);
  PageLoads& page_loads() { return page_loads_; }

  // Runs task on the main thread and waits for it (at once when already
  // there). False when the loop ended first: the task did not run.
  bool run_on_main(const std::function<void()>& task);
  // Runs task on the main thread unless the loop has ended by then.
  void post(std::function<void()> task);
  // As post; a fatal error in the task ends the program like one in a handler.
  void post_guarded(std::function<void()> task);
  void request_exit(int code);
  void request_restart();
  [[noreturn]] void exit_now(int code);
  void run_exit_cleanup();

  std::string next_tray_id();
  // Makes the tray icon and keeps its menu and handlers, all on the main
  // thread (waited for from any other).
  Result<TrayId> add_tray(const TraySpec& spec, std::optional<Menu> menu,
                          MenuEventHandler menu_handler, TrayIconEventHandler icon_handler);

  void add_window_observer(WindowObserver observer) {
    window_observers_.push_back(std::move(observer));
  }
  void set_channel_factory(ChannelFactory factory) { channel_factory_ = std::move(factory); }
  // A channel for the page that made the call; the first form is for the
  // page the window shows now.
  Result<Channel> make_channel(WindowId window, const Json& arg);
  Result<Channel> make_channel(const Caller& caller, const Json& arg);

  bool loop_running() const { return phase_ == Phase::Looping; }

 private:
  struct WindowRecord {
    WindowId id;
    std::string label;
    ResourceTable resources;
  };
  struct TrayRecord {
    std::string id;
    std::optional<Menu> menu;
    TrayIconEventHandler handler;
  };
  struct Trays {
    std::vector<MenuEventHandler> menu_handlers;
    std::map<TrayId, TrayRecord> records;
  };
  struct Windows {
    std::map<WindowId, std::unique_ptr<WindowRecord>> live;
    // Records of destroyed windows: a command may still hold one, so they are
    // freed only with the manager, after every worker has ended.
    std::vector<std::unique_ptr<WindowRecord>> retired;
  };

  enum class Phase { Building, Looping, Ending, Ended };

  Status create_configured_windows();
  int finish(int code);
  // Cancels and joins the workers; false when some still run after the bound.
  bool stop_work();
  void start_again();
  void fail_in_loop(const std::string& message);
  template <class F>
  void guarded(F&& f);

  ApplicationContext context_;
  std::unique_ptr<Backend> backend_;
  std::string command_key_;
  SetupFn setup_;
  std::vector<WindowEventHandler> window_handlers_;
  std::vector<WindowObserver> window_observers_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::vector<std::string> args_;
  std::string executable_;
  std::optional<std::string> runtime_version_;

  Guarded<Windows> windows_;
  MainThreadOnly<Trays> trays_{*backend_};
  std::atomic<unsigned> tray_counter_{0};
  PageBridge bridge_;

  ChannelFactory channel_factory_;
  std::atomic<Phase> phase_{Phase::Building};
  PageLoads page_loads_;
  std::atomic<bool> restart_requested_{false};
  std::once_flag exit_cleanup_once_;
  std::optional<std::string> fatal_message_;

  std::shared_ptr<MainThreadCalls> main_calls_ = std::make_shared<MainThreadCalls>();
  std::stop_source stop_;
  // Last, so that even without an explicit stop the workers are joined
  // before anything they can reach is freed.
  WorkerPool workers_;
};

// The manager behind a handle, for the framework's own parts and tests.
Manager& manager_of(const AppHandle& app);

}  // namespace umbra
