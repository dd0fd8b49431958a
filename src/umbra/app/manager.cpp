#include "umbra/app/manager.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "umbra/app/missing_runtime_dialog.h"
#include "umbra/app/storage_paths.h"
#include "umbra/assets/serve_app_request.h"
#include "umbra/core/fatal.h"
#include "umbra/platform/process.h"

namespace umbra {
namespace {

[[noreturn]] void end_without_cleanup(int code) {
  std::fprintf(stderr, "umbra: work still running at exit; ending without freeing it\n");
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

Manager::Manager(ApplicationContext context, std::unique_ptr<Backend> backend,
                 std::string command_key, SetupFn setup,
                 std::vector<WindowEventHandler> window_handlers)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      command_key_(std::move(command_key)),
      setup_(std::move(setup)),
      window_handlers_(std::move(window_handlers)),
      executable_(platform::own_executable()) {}

Manager::~Manager() {
  // Nothing a worker can reach is freed before every worker has ended.
  if (!stop_work()) end_without_cleanup(kFatalExitCode);
  // Trays and menus go before the backend that made them.
  trays_.after_loop().records.clear();
}

Status Manager::create_runtime() {
  if (auto s = backend_->init(); !s) return s;
  runtime_version_ = backend_->webview_runtime_version();
  return ok_status();
}

Status Manager::add_facility(std::unique_ptr<Facility> facility) {
  Facility& f = *facility;
  facilities_.push_back(std::move(facility));
  auto it = context_.config.plugins.find(std::string(f.name()));
  static const Json kNull;
  AppHandle app(*this);
  return f.initialize(app, it == context_.config.plugins.end() ? kNull : it->second);
}

Facility* Manager::facility(std::string_view name) {
  for (auto& f : facilities_)
    if (f->name() == name) return f.get();
  return nullptr;
}

int Manager::run() {
  phase_ = Phase::Looping;
  int code = backend_->run(*this);
  if (fatal_message_) code = kFatalExitCode;
  return finish(code);
}

// Every way out of the loop (an exit request, the system's quit signals, a
// restart, a fatal error) comes through here.
int Manager::finish(int code) {
  phase_ = Phase::Ending;
  // Nothing of the program stays on screen while the rest is cleaned up.
  backend_->withdraw();
  bool drained = stop_work();
  run_exit_cleanup();
  if (fatal_message_) report_fatal(*fatal_message_);
  // Workers have ended, so a restart any of them asked for is seen here.
  if (code == kRestartExitCode || restart_requested_) {
    start_again();
    code = 0;
  }
  phase_ = Phase::Ended;
  if (!drained) end_without_cleanup(code);
  return code;
}

bool Manager::stop_work() {
  main_calls_->close();  // a worker waiting on the loop returns now
  stop_.request_stop();  // transfers give up
  return workers_.stop(std::chrono::steady_clock::now() + kWorkDrainBound);
}

void Manager::start_again() {
  // The same file under the name it was started with, so that a file an
  // update put in its place is what starts, and the window keeps its class.
  std::vector<std::string> argv = args_;
  if (argv.empty()) argv.push_back(executable_);
  platform::start_detached(executable_, argv);
}

void Manager::run_exit_cleanup() {
  std::call_once(exit_cleanup_once_, [this] {
    AppHandle app(*this);
    for (auto& f : facilities_) f->on_exit(app);
  });
}

void Manager::exit_now(int code) {
  run_exit_cleanup();
  std::fflush(nullptr);
  std::_Exit(code);
}

void Manager::request_exit(int code) {
  switch (phase_.load()) {
    case Phase::Building:
    case Phase::Looping:
      backend_->request_exit(code);
      return;
    case Phase::Ending:
      return;  // the program is already ending, with the code the loop ended with
    case Phase::Ended:
      exit_now(code);  // the loop cannot carry it out any more
  }
}

void Manager::request_restart() {
  restart_requested_ = true;
  switch (phase_.load()) {
    case Phase::Building:
    case Phase::Looping:
      backend_->request_exit(kRestartExitCode);
      return;
    case Phase::Ending:
      return;  // seen once the workers have ended
    case Phase::Ended:
      // Too late for the loop to carry it out: do what it would have done.
      run_exit_cleanup();
      start_again();
      exit_now(0);
  }
}

void Manager::fail_in_loop(const std::string& message) {
  if (!fatal_message_) fatal_message_ = message;
  backend_->request_exit(kFatalExitCode);
}

template <class F>
void Manager::guarded(F&& f) {
  // A fatal error in a handler ends the program once the message in hand is dispatched.
  try {
    f();
  } catch (const std::exception& e) {
    fail_in_loop(e.what());
  } catch (...) {
    fail_in_loop("unknown error in an event handler");
  }
}

static std::string page_url(const WindowSettings& w, const AppOrigin& own) {
  std::string origin = own.serialized();
  if (w.url == "index.html" || w.url.empty() || w.url == "/") return origin + "/";
  if (w.url.find("://") != std::string::npos) return w.url;
  return origin + (w.url.front() == '/' ? "" : "/") + w.url;
}

Status Manager::create_configured_windows() {
  std::optional<Result<StoragePaths>> storage;
  for (const WindowSettings& w : context_.config.windows) {
    if (!w.create) continue;
    if (!runtime_version_) {
      backend_->show_missing_runtime_dialog(missing_runtime_dialog());
      return make_error("could not find a web view runtime");
    }
    WebViewSetup setup;
    setup.origin = context_.config.origin;
    setup.url = page_url(w, setup.origin);
    setup.init_script = bridge_.init_script;
    setup.window_icon = context_.default_window_icon;
    if (!storage) {
      // The backend makes the folders; without a home there are none to make.
      storage = storage_paths(context_.config.identifier);
      if (!*storage) report_storage_unavailable(storage->error());
    }
    if (*storage) {
      setup.data_dir = (**storage).data_dir;
      setup.cache_dir = (**storage).cache_dir;
    } else {
      setup.keep_storage = false;
    }
#ifdef NDEBUG
    setup.devtools = w.devtools.value_or(false);
#else
    setup.devtools = w.devtools.value_or(true);
#endif
    // The record exists before the web view so that its first requests find it.
    auto created = backend_->create_window(w, setup);
    if (!created) return created.error();
    auto rec = std::make_unique<WindowRecord>();
    rec->id = *created;
    rec->label = w.label;
    windows_.lock()->live[*created] = std::move(rec);
  }
  return ok_status();
}

void Manager::on_ready() {
  guarded([&] {
    Status s = create_configured_windows();
    AppHandle app(*this);
    if (s && context_.assets) context_.assets->on_setup(app);
    if (s && setup_) s = setup_(app);
    if (!s) fail_in_loop("Failed to setup app: " + s.error().message);
  });
}

void Manager::on_window_event(WindowId window, WindowEvent& event) {
  auto label = window_label(window);
  if (!label) return;
  guarded([&] {
    WindowHandle handle(*this, window, *label);
    for (auto& h : window_handlers_) h(handle, event);
    AppHandle app(*this);
    for (auto& o : window_observers_) o(app, window, *label, event);
  });
  if (std::holds_alternative<Destroyed>(event)) {
    auto windows = windows_.lock();
    if (auto it = windows->live.find(window); it != windows->live.end()) {
      // The web view is gone, and so are its handles; the record itself may
      // still be in a command's hands.
      it->second->resources.clear();
      windows->retired.push_back(std::move(it->second));
      windows->live.erase(it);
    }
  }
}

void Manager::on_menu_event(const MenuEvent& event) {
  guarded([&] {
    AppHandle app(*this);
    for (auto& h : trays_.get().menu_handlers) h(app, event);
  });
}

void Manager::on_tray_event(TrayId tray, const TrayIconEvent& event) {
  auto& records = trays_.get().records;
  auto it = records.find(tray);
  if (it == records.end() || !it->second.handler) return;
  guarded([&] {
    TrayIcon icon(*this, tray, it->second.id);
    it->second.handler(icon, event);
  });
}

void Manager::on_scheme_request(WindowId, std::string url, SchemeResponder respond) {
  // Decompression happens per request, off the main thread.
  std::shared_ptr<const AppFileSource> assets = context_.assets;
  // The context outlives every worker.
  const SecurityConfig* security = &context_.config.security;
  workers_.spawn([assets, security, origin = context_.config.origin.serialized(),
                  url = std::move(url), respond = std::move(respond)] {
    SchemeResponse out;
    if (assets) {
      AppResponse r = serve_app_request(*assets, url, origin, *security);
      out.status = r.status;
      out.headers = std::move(r.headers);
      out.body = std::move(r.body);
    } else {
      out.status = 500;
      out.headers = {{"Access-Control-Allow-Origin", origin}, {"Content-Type", "text/plain"}};
    }
    respond(std::move(out));
  });
}

void Manager::on_ipc_message(WindowId window, IpcMessage message, IpcResponder respond) {
  guarded([&] {
    if (!bridge_.dispatch) return respond(false, "commands are not available");
    bridge_.dispatch(*this, window, std::move(message), std::move(respond));
  });
}

void Manager::on_page_load(WindowId window) {
  guarded([&] { page_loads_.commit(window); });
}

std::optional<WindowHandle> Manager::window_by_label(std::string_view label) {
  auto windows = windows_.lock();
  for (auto& [id, rec] : windows->live)
    if (rec->label == label) return WindowHandle(*this, id, rec->label);
  return std::nullopt;
}

std::optional<std::string> Manager::window_label(WindowId window) {
  auto windows = windows_.lock();
  auto it = windows->live.find(window);
  if (it == windows->live.end()) return std::nullopt;
  return it->second->label;
}

std::vector<WindowHandle> Manager::windows() {
  auto windows = windows_.lock();
  std::vector<WindowHandle> out;
  for (auto& [id, rec] : windows->live) out.emplace_back(*this, id, rec->label);
  return out;
}

ResourceTable& Manager::resources(WindowId window) {
  auto windows = windows_.lock();
  auto it = windows->live.find(window);
  if (it == windows->live.end()) {
    // Calls from a window the framework did not create still get a table of their own.
    auto rec = std::make_unique<WindowRecord>();
    rec->id = window;
    it = windows->live.emplace(window, std::move(rec)).first;
  }
  return it->second->resources;
}

bool Manager::run_on_main(const std::function<void()>& task) {
  if (backend_->is_main_thread()) {
    task();
    return true;
  }
  return main_calls_->run_and_wait(*backend_, task);
}

void Manager::post(std::function<void()> task) { main_calls_->post(*backend_, std::move(task)); }

void Manager::post_guarded(std::function<void()> task) {
  main_calls_->post(*backend_, [this, task = std::move(task)] { guarded(task); });
}

std::string Manager::next_tray_id() {
  return std::to_string(platform::process_id()) + "-" + std::to_string(++tray_counter_);
}

Result<TrayId> Manager::add_tray(const TraySpec& spec, std::optional<Menu> menu,
                                 MenuEventHandler menu_handler, TrayIconEventHandler icon_handler) {
  Result<TrayId> made = make_error("the event loop has ended");
  run_on_main([&] {
    made = backend_->create_tray(spec);
    if (!made) return;  // the menu is released by the caller
    Trays& trays = trays_.get();
    if (menu_handler) trays.menu_handlers.push_back(std::move(menu_handler));
    trays.records.emplace(*made, TrayRecord{spec.id, std::move(menu), std::move(icon_handler)});
  });
  return made;
}

Result<Channel> Manager::make_channel(WindowId window, const Json& arg) {
  return make_channel(Caller{window, "", "", page_loads_.current(window)}, arg);
}

Result<Channel> Manager::make_channel(const Caller& caller, const Json& arg) {
  if (!channel_factory_) return make_error("channels are not available");
  return channel_factory_(caller.window, caller.page, arg);
}

}  // namespace umbra
