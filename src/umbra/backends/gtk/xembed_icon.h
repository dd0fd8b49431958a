#pragma once
// The tray icon as an XEmbed GtkStatusIcon, for desktops whose notification
// area is an XEmbed tray (trayer, stalonetray, older panels). Clicks are
// reported from the raw button events (GTK's own signals fire on the press);
// the menu opens on the release, after the click has been delivered.
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

// Shows the icon, making it on first use. It embeds itself once a
// notification area exists, now or later.
void show_xembed_icon(TrayEntry& t);
void hide_xembed_icon(TrayEntry& t);
void release_xembed_icon(TrayEntry& t);

// Hands an event of the icon to the framework.
void deliver_tray_event(TrayEntry& t, TrayIconEvent event);

}  // namespace umbra
