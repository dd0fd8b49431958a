/*
 * Carries out the operations named by WindowOp on a window looked up by id, and reports only
 * whether the window was found. Show and Hide go through window_placement so that a hidden window
 * returns where it was. Focus and dragging pass an X server timestamp when no event time is at
 * hand.
 */
#include "umbra/backends/gtk/window_ops.h"

#include "umbra/backends/gtk/window_placement.h"
#include "umbra/backends/gtk/x11_support.h"

namespace umbra {
namespace {

bool iconified(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realized has no GdkWindow and counts as not minimized.
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

guint32 now_for(GtkWindow* window) {
  return x11_server_time(gtk_widget_get_window(GTK_WIDGET(window)));
}

void set_focus(GtkWindow* window) {
  // A hidden or minimized window is left alone: focusing it would show it.
  if (!gtk_widget_get_visible(GTK_WIDGET(window)) || iconified(window)) return;
  gtk_window_present_with_time(window, now_for(window));
}

// The same path as the window manager's WM_DELETE_WINDOW: a delete event
// that handlers may refuse, and only then the destruction.
void request_close(GtkWindow* window) {
  // Realizing makes sure a GdkWindow exists for the event to target.
  gtk_widget_realize(GTK_WIDGET(window));
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // Referenced because gdk_event_free drops the event's window reference.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0, y = 0;
  // The pointer's root coordinates, from which the window manager starts the move with button 1.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  guint32 time = gtk_get_current_event_time();
  // Outside a pointer event the current event time is 0, so the server time is used instead.
  gtk_window_begin_move_drag(window, 1, x, y, time ? time : now_for(window));
}

void toggle_devtools(WebKitWebView* view) {
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own only while it is open.
  if (webkit_web_inspector_get_web_view(inspector))
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
}

}  // namespace

Status apply_window_op(GtkState& state, WindowId id, WindowOp op) {
  WindowEntry* w = state.window(id);
  if (!w) return make_error("window not found");
  GtkWindow* window = w->window;
  switch (op) {
    case WindowOp::Show:
      // Restored only while hidden: restore_placement moves and resizes before the window maps,
      // and clears what it kept.
      if (!gtk_widget_get_visible(GTK_WIDGET(window))) restore_placement(*w);
      gtk_widget_show(GTK_WIDGET(window));
      break;
    case WindowOp::Hide:
      // Kept before hiding, because remember_placement does nothing for a window that is no longer
      // visible.
      remember_placement(*w);
      gtk_widget_hide(GTK_WIDGET(window));
      break;
    case WindowOp::Unminimize:
      gtk_window_deiconify(window);
      break;
    case WindowOp::SetFocus:
      set_focus(window);
      break;
    case WindowOp::Minimize:
      gtk_window_iconify(window);
      break;
    case WindowOp::Maximize:
      gtk_window_maximize(window);
      break;
    case WindowOp::Unmaximize:
      gtk_window_unmaximize(window);
      break;
    case WindowOp::ToggleMaximize:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case WindowOp::Close:
      request_close(window);
      break;  // may free w
    case WindowOp::StartDragging:
      start_dragging(window);
      break;
    case WindowOp::ToggleDevtools:
      toggle_devtools(w->view);
      break;
  }
  // Only a missing window is an error; the operations themselves report no failure.
  return ok_status();
}

}  // namespace umbra
