/*
 * Plain value types that describe a window's geometry and flags, and a monitor's name, area and
 * scale.
 */
#pragma once
#include <string>

#include "umbra/core/events.h"

namespace umbra {

// The defaults describe a hidden, unfocused window that has decorations and every user control
// enabled.
struct WindowState {
  std::string title;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  // A factor of 1 means no scaling between physical and logical units.
  double scale_factor = 1;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool enabled = true;
  bool always_on_top = false;
  bool dark = false;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  Rect work_area;
  double scale_factor = 1;
};

}  // namespace umbra
