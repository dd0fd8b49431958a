/*
 * Shows a tray entry as a GtkStatusIcon and turns its GDK input into tray events for the sink. The
 * icon is created on first show and after that is only made visible or hidden. Its button signals,
 * and the crossing and motion signals of the widget behind it when that widget can be found, carry
 * a pointer to the entry, so release_xembed_icon disconnects them before the entry goes. Positions
 * are root coordinates multiplied by the icon widget's scale.
 */
#include "umbra/backends/gtk/xembed_icon.h"

#include "umbra/backends/gtk/borrowed_pixbuf.h"
#include "umbra/backends/gtk/menus.h"
#include "umbra/backends/gtk/x11_support.h"

// GtkStatusIcon is deprecated, but it is the XEmbed tray that works without
// a session bus.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace umbra {
namespace {

// Only buttons 1 to 3 are reported.
std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case 1:
      return MouseButton::Left;
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return std::nullopt;
  }
}

// Without the icon widget the scale is taken as 1.
double scale_of(const TrayEntry& t) { return t.plug ? gtk_widget_get_scale_factor(t.plug) : 1.0; }

TrayIconEvent event_at(const TrayEntry& t, double x_root, double y_root) {
  TrayIconEvent e;
  e.id = t.spec_id;
  const double scale = scale_of(t);
  e.position = {x_root * scale, y_root * scale};
  GdkRectangle area{};
  // The icon's rectangle is added only when GTK knows its geometry; otherwise the event carries
  // the position alone.
  if (gtk_status_icon_get_geometry(t.icon, nullptr, &area, nullptr))
    e.rect = {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}};
  return e;
}

gboolean on_press(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  auto button = button_of(e->button);
  // An unmapped button is swallowed as well, so GtkStatusIcon never acts on it.
  if (!button) return TRUE;
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  if (e->type == GDK_BUTTON_PRESS)
    event.kind = TrayClick{*button, MouseButtonState::Down};
  else if (e->type == GDK_2BUTTON_PRESS)
    event.kind = TrayDoubleClick{*button};
  else
    return TRUE;  // triple clicks are not an event of their own
  deliver_tray_event(t, std::move(event));
  return TRUE;  // keeps GtkStatusIcon from acting on the press
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  auto button = button_of(e->button);
  if (!button) return TRUE;
  // Copied before delivery, because the handler may release the entry and free t.
  GtkState& state = *t.state;
  TrayId id = t.id;
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  event.kind = TrayClick{*button, MouseButtonState::Up};
  deliver_tray_event(t, std::move(event));
  // The handler may have removed the icon or its menu.
  auto it = state.trays.find(id);
  if (it == state.trays.end() || !it->second->menu) return TRUE;
  // The right button always opens the menu, the left one only when the tray asks for that; a
  // middle release, for example, is only reported.
  const bool opens = *button == MouseButton::Right ||
                     (*button == MouseButton::Left && it->second->menu_on_left_click);
  if (!opens) return TRUE;
  // The release event is passed on so that the menu pops up with its time and position.
  popup_menu_at_pointer(state, *it->second->menu, reinterpret_cast<GdkEvent*>(e));
  return TRUE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  if (e->type == GDK_ENTER_NOTIFY)
    event.kind = TrayEnter{};
  else
    event.kind = TrayLeave{};
  deliver_tray_event(t, std::move(event));
  // FALSE lets GTK go on handling the crossing, and the motion below.
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  event.kind = TrayMove{};
  deliver_tray_event(t, std::move(event));
  return FALSE;
}

}  // namespace

void deliver_tray_event(TrayEntry& t, TrayIconEvent event) {
  TrayId id = t.id;
  // Tray events from both the StatusNotifier path and the XEmbed icon reach the sink through here.
  notify_sink(*t.state, [&](BackendSink& sink) { sink.on_tray_event(id, event); });
}

void show_xembed_icon(TrayEntry& t) {
  if (!t.icon) {
    if (t.picture.width > 0 && t.picture.height > 0) {
      // The pixbuf is kept in the entry and dropped in release_xembed_icon.
      t.pixbuf = borrowed_pixbuf(t.picture);
      t.icon = gtk_status_icon_new_from_pixbuf(t.pixbuf);
    } else {
      // A tray with no picture still gets an icon, only without an image.
      t.icon = gtk_status_icon_new();
    }
    // No title here: GTK gives it to the icon's own X window, which would then
    // share the main window's name. The title is for StatusNotifier hosts.
    g_signal_connect(t.icon, "button-press-event", G_CALLBACK(on_press), &t);
    g_signal_connect(t.icon, "button-release-event", G_CALLBACK(on_release), &t);
    // Crossing and motion come only from the widget behind the icon, so without it no enter, leave
    // or move events are sent.
    if ((t.plug = status_icon_widget(t.icon))) {
      g_signal_connect(t.plug, "enter-notify-event", G_CALLBACK(on_crossing), &t);
      g_signal_connect(t.plug, "leave-notify-event", G_CALLBACK(on_crossing), &t);
      g_signal_connect(t.plug, "motion-notify-event", G_CALLBACK(on_motion), &t);
    }
  }
  gtk_status_icon_set_visible(t.icon, TRUE);
}

void hide_xembed_icon(TrayEntry& t) {
  if (t.icon) gtk_status_icon_set_visible(t.icon, FALSE);
}

void release_xembed_icon(TrayEntry& t) {
  if (!t.icon) return;
  // The handlers are disconnected before the icon is dropped, because they point at this entry.
  if (t.plug) g_signal_handlers_disconnect_by_data(t.plug, &t);
  g_signal_handlers_disconnect_by_data(t.icon, &t);
  gtk_status_icon_set_visible(t.icon, FALSE);
  g_object_unref(t.icon);
  if (t.pixbuf) g_object_unref(t.pixbuf);
  // Cleared so that a later show builds a new icon.
  t.icon = nullptr;
  t.pixbuf = nullptr;
  t.plug = nullptr;
}

}  // namespace umbra

G_GNUC_END_IGNORE_DEPRECATIONS
