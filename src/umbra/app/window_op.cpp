/*
 * Maps each WindowOp to a fixed snake_case name.
 */
#include "umbra/app/backend.h"

namespace umbra {

const char* window_op_name(WindowOp op) {
  switch (op) {
    case WindowOp::Show:
      return "show";
    case WindowOp::Hide:
      return "hide";
    case WindowOp::Unminimize:
      return "unminimize";
    case WindowOp::SetFocus:
      return "set_focus";
    case WindowOp::Minimize:
      return "minimize";
    case WindowOp::Maximize:
      return "maximize";
    case WindowOp::Unmaximize:
      return "unmaximize";
    case WindowOp::ToggleMaximize:
      return "toggle_maximize";
    case WindowOp::Close:
      return "close";
    case WindowOp::StartDragging:
      return "start_dragging";
    case WindowOp::ToggleDevtools:
      return "toggle_devtools";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  // With no default case, a compiler can warn when a new enumerator is left unhandled.
  return "?";
}

}  // namespace umbra
