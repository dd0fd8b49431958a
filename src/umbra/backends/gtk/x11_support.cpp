/*
 * Holds the helpers that talk to X directly. Each one checks that the display or window is an X11
 * one, and otherwise returns a neutral answer: GDK_CURRENT_TIME, false or null.
 */
#include "umbra/backends/gtk/x11_support.h"

#include <gdk/gdkx.h>

#include <string>

namespace umbra {

guint32 x11_server_time(GdkWindow* window) {
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
  return GDK_CURRENT_TIME;
}

bool xembed_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // The selection is per screen; screen 0, for example, gives _NET_SYSTEM_TRAY_S0.
  std::string name =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Atom selection = XInternAtom(x, name.c_str(), False);
  return XGetSelectionOwner(x, selection) != None;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkWidget* status_icon_widget(GtkStatusIcon* icon) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  guint32 xid = gtk_status_icon_get_x11_window_id(icon);
  if (!xid) return nullptr;
  // GTK keeps the widget as the GdkWindow's user data; a window it does not know, or one without a
  // widget, gives null.
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, xid);
  if (!window) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(window, &widget);
  if (!widget || !GTK_IS_WIDGET(widget)) return nullptr;
  // The existing mask is kept, and the crossing and motion bits are added to it.
  gdk_window_set_events(window, GdkEventMask(gdk_window_get_events(window) | GDK_ENTER_NOTIFY_MASK |
                                             GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK));
  return GTK_WIDGET(widget);
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace umbra
