#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// An XEmbed notification-area icon. Clicks are reported from the raw button
// events (GTK's own signals fire on the press); the menu opens on the
// release, after the click has been delivered. The icon is shown once the
// first page has loaded (after_first_load.h); until then the tray exists
// without one and gets no events.
Result<TrayId> make_tray(GtkState& state, const TraySpec& spec);
void release_tray(GtkState& state, TrayId tray);
void release_all_trays(GtkState& state);

}  // namespace umbra
