/*
 * Implements the recording test backend. Each operation appends to log, and maybe_fail turns an
 * operation named in fail into an error. run delivers on_ready, queues on_loop_start, then runs
 * posted tasks in order on the calling thread until request_exit sets a code. Windows, menus,
 * items and trays sit in public maps keyed by ids from one counter. The deliver_* calls reach the
 * framework only while run holds a sink.
 */
#include "umbra/backends/test/test_backend.h"

#include "umbra/app/page_transport.h"

namespace umbra {

// Logs before checking, so a failed operation still shows in log: op "create_window" with label
// "main" logs "create_window main", and returns "create_window failed" if "create_window" is in
// fail.
Status TestBackend::maybe_fail(const std::string& op, const std::string& what) {
  log.push_back(what.empty() ? op : op + " " + what);
  if (fail.count(op)) return make_error(op + " failed");
  return ok_status();
}

// is_main_thread compares against the thread that called init, replacing the constructor's
// default.
Status TestBackend::init() {
  main_thread_ = std::this_thread::get_id();
  return maybe_fail("init", "");
}

std::optional<std::string> TestBackend::webview_runtime_version() {
  if (!runtime_present) return std::nullopt;
  return "test-1.0";
}

void TestBackend::show_missing_runtime_dialog(const MissingRuntimeDialog& dialog) {
  log.push_back("missing_runtime_dialog");
  ++dialogs_shown;
  last_dialog = dialog;
}

// on_loop_start is appended behind any task posted earlier, including during on_ready, and is
// skipped if an exit was already requested.
int TestBackend::run(BackendSink& sink) {
  sink_ = &sink;
  log.push_back("run");
  sink.on_ready();
  if (on_loop_start) {
    std::lock_guard lock(mu_);
    if (!exit_code_) tasks_.emplace_back([this] { on_loop_start(*this); });
    queued_ = tasks_.size();
  }
  // The loop waits only on an empty queue; once a task requests exit, the loop ends after that
  // task and later tasks never run. Clearing sink_ afterwards makes later deliver_* calls do
  // nothing.
  std::unique_lock lock(mu_);
  while (!exit_code_) {
    if (tasks_.empty()) {
      cv_.wait(lock, [this] { return exit_code_ || !tasks_.empty(); });
      continue;
    }
    run_one(lock);
  }
  int code = *exit_code_;
  log.push_back("exit " + std::to_string(code));
  sink_ = nullptr;
  return code;
}

// Unlocks while the task runs, so the task can post or request_exit, which both take mu_. Returns
// false on an empty queue so the caller knows to wait.
bool TestBackend::run_one(std::unique_lock<std::mutex>& lock) {
  if (tasks_.empty()) return false;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  queued_ = tasks_.size();
  lock.unlock();
  task();
  lock.lock();
  return true;
}

// Drains the same queue from inside a running task, rechecking done after each task. An empty
// queue waits at most 10 ms, so a change made by a worker without posting is still seen. done runs
// with mu_ held, which is why queued_ is atomic.
void TestBackend::pump_until(const std::function<bool()>& done) {
  std::unique_lock lock(mu_);
  while (!done()) {
    if (!run_one(lock)) cv_.wait_for(lock, std::chrono::milliseconds(10));
  }
}

void TestBackend::withdraw() {
  log.push_back("withdraw");
  for (auto& [id, w] : windows) {
    w.state.visible = false;
    w.state.focused = false;
  }
}

// Only the first exit code is kept; later calls leave it.
void TestBackend::request_exit(int code) {
  {
    std::lock_guard lock(mu_);
    if (!exit_code_) exit_code_ = code;
  }
  cv_.notify_all();
}

void TestBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    queued_ = tasks_.size();
  }
  cv_.notify_all();
}

bool TestBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void TestBackend::open_with_default_handler(const std::string& url) { opened_urls.push_back(url); }

// Focus is set only when the window starts visible and asks for focus. Other windows keep their
// focus.
Result<WindowId> TestBackend::create_window(const WindowSettings& settings,
                                            const WebViewSetup& webview) {
  if (auto s = maybe_fail("create_window", settings.label); !s) return s.error();
  WindowId id = next_id_++;
  Window w{settings, webview, {}};
  w.state.title = settings.title;
  w.state.inner_size = {settings.width, settings.height};
  w.state.outer_size = w.state.inner_size;
  w.state.visible = settings.visible;
  w.state.decorated = settings.decorations;
  w.state.focused = settings.visible && settings.focus;
  windows.emplace(id, std::move(w));
  return id;
}

// The failure check runs before the lookup, using "?" as the label for an unknown window, so a
// listed operation fails even for a missing window.
Status TestBackend::window_op(WindowId window, WindowOp op) {
  auto it = windows.find(window);
  std::string label = it == windows.end() ? "?" : it->second.settings.label;
  if (auto s = maybe_fail(window_op_name(op), label); !s) return s;
  if (it == windows.end()) return make_error("window not found");
  WindowState& st = it->second.state;
  switch (op) {
    case WindowOp::Show:
      st.visible = true;
      break;
    case WindowOp::Hide:
      st.visible = false;
      st.focused = false;
      break;
    case WindowOp::Unminimize:
      st.minimized = false;
      break;
    case WindowOp::SetFocus:
      // Focus only reaches a window that is on screen.
      if (st.visible && !st.minimized) {
        for (auto& [id, other] : windows) other.state.focused = false;
        st.focused = true;
      }
      break;
    case WindowOp::Minimize:
      st.minimized = true;
      st.focused = false;
      break;
    case WindowOp::Maximize:
      st.maximized = true;
      break;
    case WindowOp::Unmaximize:
      st.maximized = false;
      break;
    case WindowOp::ToggleMaximize:
      st.maximized = !st.maximized;
      break;
    case WindowOp::Close:
      // The window is removed only if no handler called prevent during delivery.
      if (!deliver_close_request(window)) windows.erase(window);
      break;
    case WindowOp::StartDragging:
      break;
    case WindowOp::ToggleDevtools:
      break;
  }
  return ok_status();
}

Result<WindowState> TestBackend::window_state(WindowId window) {
  auto it = windows.find(window);
  if (it == windows.end()) return make_error("window not found");
  return it->second.state;
}

std::vector<Monitor> TestBackend::monitors() {
  Monitor m;
  m.name = "test-monitor";
  m.size = {1920, 1080};
  m.work_area = {{0, 0}, {1920, 1080}};
  return {m};
}

PhysicalPosition TestBackend::cursor_position() { return {10, 20}; }

void TestBackend::eval_script(WindowId, std::string script) {
  scripts.push_back(std::move(script));
}

Result<MenuItemId> TestBackend::create_menu_item(const MenuItemSpec& spec) {
  if (auto s = maybe_fail("create_menu_item", spec.id); !s) return s.error();
  MenuItemId id = next_id_++;
  menu_items.emplace(id, spec);
  return id;
}

Result<MenuId> TestBackend::create_menu(const std::vector<MenuItemId>& items) {
  if (auto s = maybe_fail("create_menu", ""); !s) return s.error();
  MenuId id = next_id_++;
  menus.emplace(id, items);
  return id;
}

Result<TrayId> TestBackend::create_tray(const TraySpec& spec) {
  if (auto s = maybe_fail("create_tray", spec.id); !s) return s.error();
  TrayId id = next_id_++;
  trays.emplace(id, Tray{spec});
  return id;
}

void TestBackend::destroy_menu_item(MenuItemId item) {
  log.push_back("destroy_menu_item");
  menu_items.erase(item);
}
void TestBackend::destroy_menu(MenuId menu) {
  log.push_back("destroy_menu");
  menus.erase(menu);
}
void TestBackend::destroy_tray(TrayId tray) {
  log.push_back("destroy_tray");
  trays.erase(tray);
}

// The prevent callback captures a local by reference, so it counts only during on_window_event.
// Without a sink, nothing prevents the close.
bool TestBackend::deliver_close_request(WindowId window) {
  bool prevented = false;
  WindowEvent ev = CloseRequested{[&prevented] { prevented = true; }};
  if (sink_) sink_->on_window_event(window, ev);
  return prevented;
}

void TestBackend::deliver_window_event(WindowId window, WindowEvent event) {
  if (sink_) sink_->on_window_event(window, event);
}

void TestBackend::deliver_menu_event(std::string id) {
  if (sink_) sink_->on_menu_event(MenuEvent{std::move(id)});
}

void TestBackend::deliver_tray_event(TrayId tray, TrayIconEvent event) {
  if (sink_) sink_->on_tray_event(tray, event);
}

void TestBackend::deliver_ipc(WindowId window, IpcMessage message, IpcResponder respond) {
  if (sink_) sink_->on_ipc_message(window, std::move(message), std::move(respond));
}

// Text that split_relay_text rejects is answered with a failure and never reaches the sink.
void TestBackend::deliver_relay_text(WindowId window, std::string_view text, IpcResponder respond) {
  std::optional<IpcMessage> message = split_relay_text(text);
  if (!message) return respond(false, "malformed message");
  deliver_ipc(window, std::move(*message), std::move(respond));
}

void TestBackend::deliver_page_load(WindowId window) {
  if (sink_) sink_->on_page_load(window);
}

// Returns the lowest matching id, since the map is ordered by id.
std::optional<WindowId> TestBackend::window_by_label(const std::string& label) const {
  for (auto& [id, w] : windows)
    if (w.settings.label == label) return id;
  return std::nullopt;
}

}  // namespace umbra
