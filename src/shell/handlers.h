#pragma once
// The shell's set-up step and event handlers. Plain functions without state:
// each looks the main window up again by its label.
#include <string>
#include <vector>

#include "umbra/app/app_handle.h"

namespace nalvio {

inline constexpr const char* kMainWindowLabel = "main";

umbra::Status setup_tray(umbra::AppHandle& app);
void on_tray_menu_event(umbra::AppHandle& app, const umbra::MenuEvent& event);
void on_tray_icon_event(umbra::TrayIcon& tray, const umbra::TrayIconEvent& event);
void on_main_window_event(umbra::WindowHandle& window, umbra::WindowEvent& event);
void on_second_instance(umbra::AppHandle& app, std::vector<std::string> args, std::string cwd);

// Show, unminimize, focus: always all three, in this order, failures ignored.
void raise_main_window(umbra::AppHandle& app);

}  // namespace nalvio
