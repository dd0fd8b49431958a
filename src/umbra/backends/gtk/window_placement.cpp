#include "umbra/backends/gtk/window_placement.h"

#include <algorithm>

namespace umbra {
namespace {

constexpr int kNotNormal =
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// The frame's position and the content's size, as gtk_window_move and
// gtk_window_resize take them.
GdkRectangle current_geometry(GtkWindow* window) {
  GdkRectangle r{};
  gtk_window_get_position(window, &r.x, &r.y);
  gtk_window_get_size(window, &r.width, &r.height);
  return r;
}

// A rectangle kept on another monitor moves onto this one, at the same
// place within the work area, as far as it fits.
GdkRectangle onto_monitor(GdkRectangle r, GdkMonitor* from, GdkMonitor* to) {
  GdkRectangle a{}, b{};
  gdk_monitor_get_workarea(from, &a);
  gdk_monitor_get_workarea(to, &b);
  r.x = b.x + (r.x - a.x);
  r.y = b.y + (r.y - a.y);
  r.x = std::max(b.x, std::min(r.x, b.x + b.width - r.width));
  r.y = std::max(b.y, std::min(r.y, b.y + b.height - r.height));
  return r;
}

}  // namespace

void track_normal_geometry(WindowEntry& w) {
  if (state_of(w.window) & kNotNormal) return;
  w.normal_geometry = current_geometry(w.window);
}

void remember_placement(WindowEntry& w) {
  GtkWindow* window = w.window;
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;  // keeps what the first hide saw
  const GdkWindowState state = state_of(window);
  WindowPlacement p;
  p.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  GdkRectangle now = current_geometry(window);
  p.geometry = now;
  if ((state & kNotNormal) && w.normal_geometry) {
    p.geometry = *w.normal_geometry;
    // Maximized on another monitor than the one it was last moved on: it
    // comes back on the monitor it was on when it was hidden.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* on =
        gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
    GdkMonitor* kept = gdk_display_get_monitor_at_point(
        display, p.geometry.x + p.geometry.width / 2, p.geometry.y + p.geometry.height / 2);
    if (on && kept && on != kept) p.geometry = onto_monitor(p.geometry, kept, on);
  }
  w.placement = p;
}

void restore_placement(WindowEntry& w) {
  if (!w.placement) return;
  const WindowPlacement p = *w.placement;
  w.placement.reset();
  // Set before the window maps, these become the position and size that the
  // window asks the window manager for.
  gtk_window_move(w.window, p.geometry.x, p.geometry.y);
  gtk_window_resize(w.window, std::max(1, p.geometry.width), std::max(1, p.geometry.height));
  if (p.maximized) gtk_window_maximize(w.window);
}

}  // namespace umbra
