#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// A toplevel with one web view, made from the window record; its events go
// to the sink from then on.
Result<WindowId> create_gtk_window(GtkState& state, const WindowSettings& settings,
                                   const WebViewSetup& webview);

// Destroys every window without telling the sink (the backend is going away).
void destroy_all_windows(GtkState& state);

}  // namespace umbra
