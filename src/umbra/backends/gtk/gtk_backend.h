/*
 * Declares the GTK implementation of Backend; every GTK and WebKit type stays behind the
 * forward-declared GtkState owned by s_. init records the calling thread as the main one. Calls
 * that create or read windows, menus and trays return an error or an empty value from any other
 * thread, while eval_script and the destroy calls are posted to the main thread instead.
 */
#pragma once
// The Linux backend: GTK 3 on X11 with WebKitGTK 4.1 web views. Nothing of
// GTK or WebKit shows through this header.
#include <memory>

#include "umbra/app/backend.h"

namespace umbra {

struct GtkState;

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  Status init() override;
  std::optional<std::string> webview_runtime_version() override;
  void show_missing_runtime_dialog(const MissingRuntimeDialog& dialog) override;
  // Blocks in the GTK loop and returns the exit code. It returns at once if an exit was asked for
  // before the loop started, and the sink is set only while the loop runs.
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

 private:
  std::unique_ptr<GtkState> s_;
};

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace umbra
