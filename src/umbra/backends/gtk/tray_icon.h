#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// A notification-area icon: a StatusNotifierItem (with its menu over
// dbusmenu) while the session bus has a StatusNotifierWatcher, an XEmbed
// icon otherwise. When neither can show it, one line on standard error says
// so; the icon still comes up if a notification area appears later. The icon
// comes once the first page has loaded (after_first_load.h), or after a
// bounded wait when it never does.
Result<TrayId> make_tray(GtkState& state, const TraySpec& spec);
void release_tray(GtkState& state, TrayId tray);
void release_all_trays(GtkState& state);

}  // namespace umbra
