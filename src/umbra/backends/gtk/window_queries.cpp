/*
 * Reads a window's state, the monitors and the pointer position from GTK, and converts logical
 * sizes and positions to physical pixels by a scale factor. read_window_state uses the window's
 * own widget scale, read_monitors uses each monitor's own, and read_cursor_position uses that of
 * the monitor under the pointer.
 */
#include "umbra/backends/gtk/window_queries.h"

namespace umbra {

WindowState read_window_state(const GtkState& state, const WindowEntry& w) {
  GtkWindow* window = w.window;
  GtkWidget* widget = GTK_WIDGET(window);
  WindowState s;
  const char* title = gtk_window_get_title(window);
  s.title = title ? title : "";
  // GTK's integer scale; a scale of 2, for example, turns an 800 x 600 window into 1600 x 1200.
  const double scale = gtk_widget_get_scale_factor(widget);
  s.scale_factor = scale;

  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  s.inner_size = {width * scale, height * scale};
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk) {
    // The origin of the content area, without the frame, in root coordinates.
    gdk_window_get_origin(gdk, &x, &y);
    s.inner_position = {x * scale, y * scale};
    GdkRectangle frame{};
    // The frame extents include the window manager's decorations, so outer differs from inner
    // whenever there are any.
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_position = {frame.x * scale, frame.y * scale};
    s.outer_size = {frame.width * scale, frame.height * scale};
  } else {
    // Without a GdkWindow no frame is known, so outer and inner are taken as the same.
    gtk_window_get_position(window, &x, &y);
    s.inner_position = s.outer_position = {x * scale, y * scale};
    s.outer_size = s.inner_size;
  }

  const GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  s.visible = gtk_widget_get_visible(widget);
  s.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
  s.maximized = gtk_window_is_maximized(window);
  // The focused state flag stays set while hidden; is-active follows the X focus.
  s.focused = gtk_window_is_active(window);
  s.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  // Read from the entry rather than from GTK.
  s.maximizable = w.maximizable;
  s.minimizable = w.minimizable;
  s.closable = gtk_window_get_deletable(window);
  s.enabled = gtk_widget_get_sensitive(widget);
  s.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
  // The dark flag comes from the shared state, so every window reports the same value.
  s.dark = state.dark;
  return s;
}

std::vector<Monitor> read_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    const double scale = gdk_monitor_get_scale_factor(m);
    GdkRectangle g{}, work{};
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &work);
    Monitor mon;
    const char* model = gdk_monitor_get_model(m);
    // A null model gives an empty name.
    mon.name = model ? model : "";
    mon.position = {g.x * scale, g.y * scale};
    mon.size = {g.width * scale, g.height * scale};
    mon.work_area = {{work.x * scale, work.y * scale}, {work.width * scale, work.height * scale}};
    mon.scale_factor = scale;
    out.push_back(std::move(mon));
  }
  return out;
}

PhysicalPosition read_cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // With no monitor at that point the scale falls back to 1.
  const double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {x * scale, y * scale};
}

}  // namespace umbra
