#pragma once
// Desktop work that the first page does not need (the tray icon) is held back
// until a window's first page has finished loading, so that it does not take
// the main thread while the web view starts; it is done anyway after a
// bounded wait. Main thread only.
#include <functional>

#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

inline constexpr guint kFirstLoadWaitMs = 3000;

// Runs `work` once the first page has loaded, or at once if no page is loading.
void after_first_load(GtkState& state, std::function<void()> work);

// A window's page is about to load; its first finished load releases what waits.
void first_load_started(GtkState& state);
void first_load_finished(GtkState& state);

// Drops what waits without running it (the backend is going away).
void drop_after_first_load(GtkState& state);

}  // namespace umbra
