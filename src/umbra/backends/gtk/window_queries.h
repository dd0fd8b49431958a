#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// Sizes and positions in physical pixels (GTK's logical pixels times the scale).
WindowState read_window_state(const GtkState& state, const WindowEntry& w);
std::vector<Monitor> read_monitors();
PhysicalPosition read_cursor_position();

}  // namespace umbra
