/*
 * Implements the handles that handlers and facilities hold, each of which keeps a pointer to the
 * Manager and forwards to it or to its backend. Window, menu, monitor and pointer calls go through
 * Manager::run_on_main, which runs them on the main thread and makes a worker caller wait. Menu
 * and MenuItem own backend objects and destroy them when the handle dies, unless the handle was
 * moved from. The tray builder collects settings and hands the menu and both handlers to the
 * manager in build.
 */
#include "umbra/app/app_handle.h"

#include "umbra/app/manager.h"
#include "umbra/app/page_delivery.h"

namespace umbra {

// --- WindowHandle: window operations run on the main thread; from a worker
// the caller waits for them.
namespace {

Error loop_ended() { return make_error("the event loop has ended"); }

}  // namespace

// result starts as the loop-ended error, and the lambda overwrites it only if run_on_main actually
// runs it. A call made after the loop has ended therefore reports that error rather than a
// success.
Status WindowHandle::op(WindowOp op) {
  Status result = loop_ended();
  manager_->run_on_main([&] { result = manager_->backend().window_op(id_, op); });
  return result;
}
Status WindowHandle::show() { return op(WindowOp::Show); }
Status WindowHandle::hide() { return op(WindowOp::Hide); }
Status WindowHandle::unminimize() { return op(WindowOp::Unminimize); }
Status WindowHandle::set_focus() { return op(WindowOp::SetFocus); }

Result<WindowState> WindowHandle::state() {
  Result<WindowState> result = loop_ended();
  manager_->run_on_main([&] { result = manager_->backend().window_state(id_); });
  return result;
}

// Unlike op, this does not wait. On the main thread it runs at once; from elsewhere the script is
// posted and the caller returns before it runs. The manager pointer and id are copied into the
// task so that it does not depend on this handle still existing.
void WindowHandle::eval(std::string script) {
  Manager* m = manager_;
  WindowId id = id_;
  if (m->backend().is_main_thread()) {
    m->backend().eval_script(id, std::move(script));
  } else {
    m->post([m, id, script = std::move(script)]() mutable {
      m->backend().eval_script(id, std::move(script));
    });
  }
}

// --- menus
MenuItem::~MenuItem() {
  // The move constructor nulls the source's manager_, so only the last owner destroys the backend
  // item.
  if (manager_) manager_->backend().destroy_menu_item(id_);
}

Menu::~Menu() {
  if (manager_) manager_->backend().destroy_menu(id_);
}

// --- tray
AppHandle TrayIcon::app_handle() const { return AppHandle(*manager_); }

// The identifier is taken from the manager when the builder is made, before build is ever called.
TrayIconBuilder::TrayIconBuilder(AppHandle& app)
    : manager_(&manager_of(app)), id_(manager_->next_tray_id()) {}
TrayIconBuilder& TrayIconBuilder::icon(Image image) {
  icon_ = image;
  return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(Menu menu) {
  menu_.emplace(std::move(menu));
  return *this;
}
TrayIconBuilder& TrayIconBuilder::show_menu_on_left_click(bool on) {
  menu_on_left_click_ = on;
  return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
  menu_handler_ = std::move(handler);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
  icon_handler_ = std::move(handler);
  return *this;
}

// spec.menu records the menu's backend id before the Menu itself is moved into add_tray with both
// handlers, so the tray keeps the menu alive. The title shown is the configured product name.
Result<TrayIcon> TrayIconBuilder::build() {
  TraySpec spec;
  spec.id = id_;
  spec.title = manager_->context().config.product_name;
  if (icon_) spec.icon = *icon_;
  if (menu_) spec.menu = menu_->id();
  spec.menu_on_left_click = menu_on_left_click_;
  Result<TrayId> made = manager_->add_tray(spec, std::move(menu_), std::move(menu_handler_),
                                           std::move(icon_handler_));
  if (!made) return made.error();
  // The returned icon carries both the backend's handle and the builder's string identifier.
  return TrayIcon(*manager_, *made, id_);
}

// --- AppHandle
const AppConfig& AppHandle::config() const { return manager_->context().config; }
const PackageInfo& AppHandle::package_info() const { return manager_->context().package_info; }
std::optional<Image> AppHandle::default_window_icon() const {
  return manager_->context().default_window_icon;
}
const std::string& AppHandle::command_key() const { return manager_->command_key(); }
const std::vector<std::string>& AppHandle::args() const { return manager_->args(); }

std::optional<WindowHandle> AppHandle::get_webview_window(std::string_view label) {
  return manager_->window_by_label(label);
}
std::vector<WindowHandle> AppHandle::webview_windows() { return manager_->windows(); }

Result<MenuItem> AppHandle::menu_item(std::string id, std::string text, bool enabled,
                                      std::optional<std::string> accelerator) {
  MenuItemSpec spec{std::move(id), std::move(text), enabled, std::move(accelerator)};
  // As in op, this starts as the loop-ended error, so no MenuItem is made when the loop has ended.
  Result<MenuItemId> made = loop_ended();
  manager_->run_on_main([&] { made = manager_->backend().create_menu_item(spec); });
  if (!made) return made.error();
  return MenuItem(*manager_, *made);
}

Result<Menu> AppHandle::menu(std::vector<MenuItem> items) {
  std::vector<MenuItemId> ids;
  // The backend menu is made from the items' ids, and the items are then moved into the Menu.
  // Menu's destructor destroys the backend menu before its items_ member is destroyed, so the
  // items outlive the menu that lists them.
  for (auto& i : items) ids.push_back(i.id());
  Result<MenuId> made = loop_ended();
  manager_->run_on_main([&] { made = manager_->backend().create_menu(ids); });
  if (!made) return made.error();
  return Menu(*manager_, *made, std::move(items));
}

void AppHandle::exit(int code) { manager_->request_exit(code); }
void AppHandle::restart() { manager_->request_restart(); }
void AppHandle::exit_now(int code) { manager_->exit_now(code); }
// This goes through the manager's guarded post. The tests show that a task that throws here ends
// the loop with code 101.
void AppHandle::post(std::function<void()> task) { manager_->post_guarded(std::move(task)); }
bool AppHandle::run_on_main(const std::function<void()>& task) {
  return manager_->run_on_main(task);
}
std::stop_token AppHandle::stop_token() const { return manager_->stop_token(); }
void AppHandle::spawn(std::function<void()> task) { manager_->workers().spawn(std::move(task)); }
ResourceTable& AppHandle::resources(WindowId window) { return manager_->resources(window); }
WorkerPool::SlowSection AppHandle::slow_section() { return manager_->workers().slow_section(); }
void AppHandle::run_exit_cleanup() { manager_->run_exit_cleanup(); }

std::vector<Monitor> AppHandle::monitors() {
  std::vector<Monitor> out;
  // There is no error to return here: when the loop has ended the task never runs, and the empty
  // list or default position comes back.
  manager_->run_on_main([&] { out = manager_->backend().monitors(); });
  return out;
}
PhysicalPosition AppHandle::cursor_position() {
  PhysicalPosition p;
  manager_->run_on_main([&] { p = manager_->backend().cursor_position(); });
  return p;
}

void AppHandle::eval_in_page(WindowId window, std::uint64_t page, std::string script) {
  umbra::eval_in_page(*manager_, window, page, std::move(script));
}
void AppHandle::observe_window_events(WindowObserver observer) {
  manager_->add_window_observer(std::move(observer));
}
void AppHandle::observe_page_loads(PageLoads::Observer observer) {
  manager_->page_loads().observe(std::move(observer));
}
void AppHandle::provide_channels(ChannelFactory factory) {
  manager_->set_channel_factory(std::move(factory));
}
Result<Channel> AppHandle::make_channel(const Caller& caller, const Json& arg) {
  return manager_->make_channel(caller, arg);
}

// The only way outside code reaches the Manager behind a handle; it is a friend so that manager_
// can stay private.
Manager& manager_of(const AppHandle& app) { return *app.manager_; }

}  // namespace umbra
