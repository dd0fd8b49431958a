#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// Registers the application's own scheme on a web context: a secure,
// CORS-enabled origin (not a local one: local schemes cannot start workers)
// whose every request goes to the sink.
void register_app_scheme(GtkState& state, WebKitWebContext* context, const std::string& scheme);

}  // namespace umbra
