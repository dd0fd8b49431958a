#include "umbra/backends/gtk/gtk_backend.h"

#include <glib-unix.h>

#include <csignal>

#include "umbra/backends/gtk/after_first_load.h"
#include "umbra/backends/gtk/gtk_state.h"
#include "umbra/backends/gtk/gtk_window.h"
#include "umbra/backends/gtk/main_thread.h"
#include "umbra/backends/gtk/menus.h"
#include "umbra/backends/gtk/missing_runtime_dialog_gtk.h"
#include "umbra/backends/gtk/runtime_check.h"
#include "umbra/backends/gtk/session_bus.h"
#include "umbra/backends/gtk/system_theme.h"
#include "umbra/backends/gtk/tray_icon.h"
#include "umbra/backends/gtk/window_ops.h"
#include "umbra/backends/gtk/window_queries.h"

namespace umbra {
namespace {

gboolean quit_with_zero(gpointer data) {
  // The system asks the program to end: the same as an application exit with 0.
  auto& state = *static_cast<GtkState*>(data);
  state.exit_code = 0;
  state.exit_requested = true;
  if (state.dialog) gtk_dialog_response(GTK_DIALOG(state.dialog), GTK_RESPONSE_DELETE_EVENT);
  if (gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

// Runs a main-thread-only call now when on the main thread, else queues it.
template <class F>
void on_main(const GtkState& s, F&& f) {
  if (std::this_thread::get_id() == s.main_thread)
    f();
  else
    post_to_main(std::forward<F>(f));
}

// GTK is not thread-safe: a call from another thread is refused, not risked.
Error wrong_thread() { return make_error("must be called on the main thread"); }

}  // namespace

GtkBackend::GtkBackend() : s_(std::make_unique<GtkState>()) {}

GtkBackend::~GtkBackend() {
  s_->sink = nullptr;
  for (guint source : s_->sources) g_source_remove(source);
  drop_after_first_load(*s_);
  if (s_->initialised) {
    destroy_all_windows(*s_);
    release_all_trays(*s_);
    release_all_menus(*s_);
    unwatch_system_theme(*s_);
  }
  drop_session_bus(*s_);
  for (auto& [key, context] : s_->contexts) g_object_unref(context);
}

Status GtkBackend::init() {
  s_->main_thread = std::this_thread::get_id();
  // Without the program's arguments: --display, --gtk-module and the like are not GTK's to act on.
  if (!gtk_init_check(nullptr, nullptr)) return make_error("cannot open the display");
  s_->initialised = true;
  // Installed now, so that a signal before the loop starts still ends it cleanly.
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    s_->sources.push_back(g_unix_signal_add(sig, quit_with_zero, s_.get()));
  // Nothing else of the desktop yet: a later launch ends before any window.
  return ok_status();
}

std::optional<std::string> GtkBackend::webview_runtime_version() {
  return installed_webkit_version();
}

void GtkBackend::show_missing_runtime_dialog(const MissingRuntimeDialog& dialog) {
  run_missing_runtime_dialog(
      dialog, [this](const std::string& url) { open_with_default_handler(url); }, &s_->dialog);
}

int GtkBackend::run(BackendSink& sink) {
  // An exit asked for before the loop (a signal during a dialog, say) is kept.
  if (s_->exit_requested) return s_->exit_code;
  s_->sink = &sink;
  post_to_main([this] { notify_sink(*s_, [](BackendSink& k) { k.on_ready(); }); });
  gtk_main();
  s_->sink = nullptr;
  return s_->exit_code;
}

void GtkBackend::withdraw() {
  if (!s_->initialised || !is_main_thread()) return;
  for (auto& [id, w] : s_->windows) gtk_widget_hide(GTK_WIDGET(w->window));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (auto& [id, t] : s_->trays) gtk_status_icon_set_visible(t->icon, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Sent now: no loop runs any more to send it later.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void GtkBackend::request_exit(int code) {
  s_->exit_code = code;
  s_->exit_requested = true;
  post_to_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkBackend::post(std::function<void()> task) { post_to_main(std::move(task)); }

bool GtkBackend::is_main_thread() const { return std::this_thread::get_id() == s_->main_thread; }

void GtkBackend::open_with_default_handler(const std::string& url) {
  GError* error = nullptr;
  // A desktop without a handler for the link is not an error worth reporting.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) g_clear_error(&error);
}

Result<WindowId> GtkBackend::create_window(const WindowSettings& settings,
                                           const WebViewSetup& webview) {
  if (!is_main_thread()) return wrong_thread();
  return create_gtk_window(*s_, settings, webview);
}

Status GtkBackend::window_op(WindowId window, WindowOp op) {
  if (!is_main_thread()) return wrong_thread();
  return apply_window_op(*s_, window, op);
}

Result<WindowState> GtkBackend::window_state(WindowId window) {
  if (!is_main_thread()) return wrong_thread();
  WindowEntry* w = s_->window(window);
  if (!w) return make_error("window not found");
  return read_window_state(*s_, *w);
}

std::vector<Monitor> GtkBackend::monitors() {
  return is_main_thread() ? read_monitors() : std::vector<Monitor>{};
}

PhysicalPosition GtkBackend::cursor_position() {
  return is_main_thread() ? read_cursor_position() : PhysicalPosition{};
}

void GtkBackend::eval_script(WindowId window, std::string script) {
  if (!is_main_thread()) {
    post_to_main([this, window, script = std::move(script)]() mutable {
      eval_script(window, std::move(script));
    });
    return;
  }
  WindowEntry* w = s_->window(window);
  if (!w) return;
  webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

Result<MenuItemId> GtkBackend::create_menu_item(const MenuItemSpec& spec) {
  if (!is_main_thread()) return wrong_thread();
  return make_menu_item(*s_, spec);
}

Result<MenuId> GtkBackend::create_menu(const std::vector<MenuItemId>& items) {
  if (!is_main_thread()) return wrong_thread();
  return make_menu(*s_, items);
}

Result<TrayId> GtkBackend::create_tray(const TraySpec& spec) {
  if (!is_main_thread()) return wrong_thread();
  return make_tray(*s_, spec);
}

// Handles of menus may be dropped on any thread; GTK is touched on the main one.
void GtkBackend::destroy_menu_item(MenuItemId item) {
  on_main(*s_, [s = s_.get(), item] { release_menu_item(*s, item); });
}

void GtkBackend::destroy_menu(MenuId menu) {
  on_main(*s_, [s = s_.get(), menu] { release_menu(*s, menu); });
}

void GtkBackend::destroy_tray(TrayId tray) {
  on_main(*s_, [s = s_.get(), tray] { release_tray(*s, tray); });
}

std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace umbra
