/*
 * Builds the system-tray icon and answers its events. setup_tray puts an "open" and a "quit" item
 * into a menu, attaches the menu and both handlers to the default window icon, and returns the
 * error of the first step that fails. Choosing "open", or releasing the left button over the icon,
 * raises the main window. Choosing "quit" exits with code 0.
 */
#include "shell/handlers.h"

namespace nalvio {

umbra::Status setup_tray(umbra::AppHandle& app) {
  auto open = app.menu_item("open", "Abrir Nalvio", true, std::nullopt);
  if (!open) return open.error();
  auto quit = app.menu_item("quit", "Salir", true, std::nullopt);
  if (!quit) return quit.error();
  std::vector<umbra::MenuItem> items;
  items.push_back(std::move(*open));
  items.push_back(std::move(*quit));
  auto menu = app.menu(std::move(items));
  if (!menu) return menu.error();

  umbra::TrayIconBuilder tray(app);
  auto icon = app.default_window_icon();
  // A missing default icon gets an error message of its own, since this call returns no framework
  // error.
  if (!icon) return umbra::make_error("the application has no default window icon");
  // Left click is kept from opening the menu so that on_tray_icon_event can use it to raise the
  // window.
  tray.icon(*icon)
      .menu(std::move(*menu))
      .show_menu_on_left_click(false)
      .on_menu_event(on_tray_menu_event)
      .on_tray_icon_event(on_tray_icon_event);
  auto built = tray.build();
  if (!built) return built.error();
  // The framework keeps the icon, its menu and both handlers from here on.
  return umbra::ok_status();
}

void on_tray_menu_event(umbra::AppHandle& app, const umbra::MenuEvent& event) {
  // The ids are the ones given to menu_item in setup_tray; any other id is ignored.
  if (event.id == "open") {
    raise_main_window(app);
  } else if (event.id == "quit") {
    app.exit(0);
  }
}

void on_tray_icon_event(umbra::TrayIcon& tray, const umbra::TrayIconEvent& event) {
  // Only the left button's release counts, so one click raises the window once rather than on both
  // press and release.
  const auto* click = std::get_if<umbra::TrayClick>(&event.kind);
  if (click && click->button == umbra::MouseButton::Left &&
      click->button_state == umbra::MouseButtonState::Up) {
    umbra::AppHandle app = tray.app_handle();
    raise_main_window(app);
  }
}

}  // namespace nalvio
