#pragma once
// The few X11-only calls, kept apart: Xlib's macros (Status, None, Bool)
// would clash with the framework's names.
#include <gtk/gtk.h>

namespace umbra {

// An X server timestamp, so that the window manager's focus-stealing
// prevention sees the request as the newest user action; GDK_CURRENT_TIME
// off X11.
guint32 x11_server_time(GdkWindow* window);

// Whether an XEmbed notification area (a _NET_SYSTEM_TRAY_S<screen>
// selection owner) is on the default screen.
bool xembed_tray_present();

// The private widget that a GtkStatusIcon shows in the notification area,
// with pointer crossing and motion events switched on; null if unknown.
GtkWidget* status_icon_widget(GtkStatusIcon* icon);

}  // namespace umbra
