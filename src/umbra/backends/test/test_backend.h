#pragma once
// An in-process backend for tests: records every operation, lets a test
// deliver events and make chosen operations fail. The event loop runs the
// posted tasks in order on the calling thread until an exit is requested.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "umbra/app/backend.h"

namespace umbra {

class TestBackend : public Backend {
 public:
  struct Window {
    WindowSettings settings;
    WebViewSetup webview;
    WindowState state;
  };
  struct Tray {
    TraySpec spec;
  };

  // Shared with the test, which keeps a pointer after handing the backend over.
  std::vector<std::string> log;  // "show main", "create_tray", ...
  std::set<std::string> fail;    // operation names that fail, e.g. "hide", "create_tray", "init"
  bool runtime_present = true;
  int dialogs_shown = 0;
  std::vector<std::string> opened_urls;
  std::vector<std::string> scripts;  // eval_script calls, in order
  std::map<WindowId, Window> windows;
  std::map<MenuItemId, MenuItemSpec> menu_items;
  std::map<MenuId, std::vector<MenuItemId>> menus;
  std::map<TrayId, Tray> trays;
  std::function<void(TestBackend&)> on_loop_start;  // runs on the loop's first turn, after on_ready

  // Delivering events, from inside the loop (or before run() returns).
  // Returns whether the close was prevented.
  bool deliver_close_request(WindowId window);
  void deliver_window_event(WindowId window, WindowEvent event);
  void deliver_menu_event(std::string id);
  void deliver_tray_event(TrayId tray, TrayIconEvent event);
  void deliver_ipc(WindowId window, IpcMessage message, IpcResponder respond);
  // A call as a relay posts it (page_transport.h): the frame's address, a line feed, the body.
  void deliver_relay_text(WindowId window, std::string_view text, IpcResponder respond);
  void deliver_page_load(WindowId window);
  // Lets the loop run posted work until the predicate holds (for answers from workers).
  void pump_until(const std::function<bool()>& done);
  // Tasks posted and not yet run; may be asked from a pump_until predicate.
  std::size_t queued() const { return queued_; }

  std::optional<WindowId> window_by_label(const std::string& label) const;
  BackendSink* sink() { return sink_; }

  // Backend.
  Status init() override;
  std::optional<std::string> webview_runtime_version() override;
  void show_missing_runtime_dialog(const MissingRuntimeDialog& dialog) override;
  int run(BackendSink& sink) override;
  void withdraw() override;
  void request_exit(int code) override;
  void post(std::function<void()> task) override;
  bool is_main_thread() const override;
  void open_with_default_handler(const std::string& url) override;
  Result<WindowId> create_window(const WindowSettings& settings,
                                 const WebViewSetup& webview) override;
  Status window_op(WindowId window, WindowOp op) override;
  Result<WindowState> window_state(WindowId window) override;
  std::vector<Monitor> monitors() override;
  PhysicalPosition cursor_position() override;
  void eval_script(WindowId window, std::string script) override;
  Result<MenuItemId> create_menu_item(const MenuItemSpec& spec) override;
  Result<MenuId> create_menu(const std::vector<MenuItemId>& items) override;
  Result<TrayId> create_tray(const TraySpec& spec) override;
  void destroy_menu_item(MenuItemId item) override;
  void destroy_menu(MenuId menu) override;
  void destroy_tray(TrayId tray) override;

  MissingRuntimeDialog last_dialog;

 private:
  Status maybe_fail(const std::string& op, const std::string& what);
  bool run_one(std::unique_lock<std::mutex>& lock);

  BackendSink* sink_ = nullptr;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::atomic<std::size_t> queued_{0};
  std::optional<int> exit_code_;
  std::uint64_t next_id_ = 1;
};

}  // namespace umbra

namespace umbra {

// Hands the framework a backend that forwards to a TestBackend the test
// keeps, so that its record can be read after the application is gone.
std::unique_ptr<Backend> borrow_backend(std::shared_ptr<TestBackend> backend);

}  // namespace umbra
