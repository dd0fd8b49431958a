#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// The web context for a window's storage: shared by windows that keep their
// data in the same place (two network processes must not share one folder),
// created with the application's scheme on first use.
WebKitWebContext* web_context_for(GtkState& state, const WindowSettings& settings,
                                  const WebViewSetup& webview);

}  // namespace umbra
