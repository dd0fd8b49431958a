/*
 * Plain data types for the window, menu and tray-icon events handed to an application's handlers.
 * A window event is one alternative of the WindowEvent variant, and a tray event's kind is one of
 * five alternatives. Positions and sizes are physical doubles that start at zero.
 */
#pragma once
// Events the framework dispatches to an application's handlers.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace umbra {

struct PhysicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  double width = 0;
  double height = 0;
};
struct Rect {
  PhysicalPosition position;
  PhysicalSize size;
};

// --- window events
struct Resized {
  PhysicalSize size;
};
struct Moved {
  PhysicalPosition position;
};
struct CloseRequested {
  // Only valid while the handler of the close request runs.
  std::function<void()> prevent_close;
};
struct Destroyed {};
struct Focused {
  bool focused = false;
};
struct ScaleFactorChanged {
  // Defaults to 1, not 0 like the other numeric fields.
  double scale_factor = 1;
};
struct DragDrop {};
struct ThemeChanged {
  bool dark = false;
};
using WindowEvent = std::variant<Resized, Moved, CloseRequested, Destroyed, Focused,
                                 ScaleFactorChanged, DragDrop, ThemeChanged>;

// --- menu events
struct MenuEvent {
  std::string id;
};

// --- tray icon events
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };
struct TrayClick {
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
};
struct TrayDoubleClick {
  MouseButton button = MouseButton::Left;
};
struct TrayEnter {};
struct TrayMove {};
struct TrayLeave {};
struct TrayIconEvent {
  std::variant<TrayClick, TrayDoubleClick, TrayEnter, TrayMove, TrayLeave> kind;
  std::string id;
  PhysicalPosition position;
  Rect rect;
};

}  // namespace umbra
