#pragma once
#include "umbra/backends/gtk/gtk_state.h"
#include "umbra/core/app_origin.h"

namespace umbra {

// Script world of the relay: page scripts cannot reach its handler.
inline constexpr const char* kRelayWorld = "umbra-ipc";
inline constexpr const char* kRelayHandler = "umbraIpc";

// Adds to a web view's content manager the relay that carries page calls
// ("umbra:ipc" events) to the sink with the sending frame's own URL, and
// the application's start-up script for the page's main world; both go only
// into frames of the application's own origin.
void install_page_scripts(GtkState& state, WebKitUserContentManager* manager,
                          const AppOrigin& origin, const std::string& init_script);

}  // namespace umbra
