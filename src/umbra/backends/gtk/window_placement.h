#pragma once
// A hidden window comes back where it was: same position, size, maximized
// state and monitor. Unmapped and mapped again, a toplevel carries no
// position of its own, and the window manager would place it anew.
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// Before the window is hidden.
void remember_placement(WindowEntry& w);
// Before a hidden window is shown again.
void restore_placement(WindowEntry& w);
// On every configure event: the geometry a maximized window goes back to.
void track_normal_geometry(WindowEntry& w);

}  // namespace umbra
