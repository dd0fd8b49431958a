#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// Carries out one operation at once, on the main thread.
Status apply_window_op(GtkState& state, WindowId id, WindowOp op);

}  // namespace umbra
