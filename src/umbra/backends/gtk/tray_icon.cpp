#include "umbra/backends/gtk/tray_icon.h"
#include "umbra/backends/gtk/borrowed_pixbuf.h"

#include "umbra/backends/gtk/after_first_load.h"
#include "umbra/backends/gtk/menus.h"
#include "umbra/backends/gtk/x11_support.h"

// GtkStatusIcon is deprecated, but it is the XEmbed tray that works without
// a session bus; StatusNotifier needs one.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace umbra {
namespace {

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

double scale_of(const TrayEntry& t) { return t.plug ? gtk_widget_get_scale_factor(t.plug) : 1.0; }

TrayIconEvent event_at(const TrayEntry& t, double x_root, double y_root) {
  TrayIconEvent e;
  e.id = t.spec_id;
  const double scale = scale_of(t);
  e.position = {x_root * scale, y_root * scale};
  GdkRectangle area{};
  if (gtk_status_icon_get_geometry(t.icon, nullptr, &area, nullptr))
    e.rect = {{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}};
  return e;
}

void deliver(TrayEntry& t, TrayIconEvent event) {
  TrayId id = t.id;
  notify_sink(*t.state, [&](BackendSink& sink) { sink.on_tray_event(id, event); });
}

gboolean on_press(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  auto button = button_of(e->button);
  if (!button) return TRUE;
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  if (e->type == GDK_BUTTON_PRESS)
    event.kind = TrayClick{*button, MouseButtonState::Down};
  else if (e->type == GDK_2BUTTON_PRESS)
    event.kind = TrayDoubleClick{*button};
  else
    return TRUE;  // triple clicks are not an event of their own
  deliver(t, std::move(event));
  return TRUE;  // keeps GtkStatusIcon from acting on the press
}

gboolean on_release(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  auto button = button_of(e->button);
  if (!button) return TRUE;
  GtkState& state = *t.state;
  TrayId id = t.id;
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  event.kind = TrayClick{*button, MouseButtonState::Up};
  deliver(t, std::move(event));
  // The handler may have removed the icon or its menu.
  auto it = state.trays.find(id);
  if (it == state.trays.end() || !it->second->menu) return TRUE;
  const bool opens = *button == MouseButton::Right ||
                     (*button == MouseButton::Left && it->second->menu_on_left_click);
  if (!opens) return TRUE;
  if (GtkMenu* menu = menu_widget(state, *it->second->menu)) {
    gtk_widget_show_all(GTK_WIDGET(menu));
    gtk_menu_popup_at_pointer(menu, reinterpret_cast<GdkEvent*>(e));
  }
  return TRUE;
}

gboolean on_crossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  if (e->type == GDK_ENTER_NOTIFY)
    event.kind = TrayEnter{};
  else
    event.kind = TrayLeave{};
  deliver(t, std::move(event));
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto& t = *static_cast<TrayEntry*>(data);
  TrayIconEvent event = event_at(t, e->x_root, e->y_root);
  event.kind = TrayMove{};
  deliver(t, std::move(event));
  return FALSE;
}

// The icon itself: its X window, the notification area's embedding and the
// pointer signals. Nothing reaches the entry before this has run.
void show_icon(TrayEntry& t, const Image& img) {
  if (img.width > 0 && img.height > 0) {
    t.pixbuf = borrowed_pixbuf(img);
    t.icon = gtk_status_icon_new_from_pixbuf(t.pixbuf);
  } else {
    t.icon = gtk_status_icon_new();
  }
  g_signal_connect(t.icon, "button-press-event", G_CALLBACK(on_press), &t);
  g_signal_connect(t.icon, "button-release-event", G_CALLBACK(on_release), &t);
  if ((t.plug = status_icon_widget(t.icon))) {
    g_signal_connect(t.plug, "enter-notify-event", G_CALLBACK(on_crossing), &t);
    g_signal_connect(t.plug, "leave-notify-event", G_CALLBACK(on_crossing), &t);
    g_signal_connect(t.plug, "motion-notify-event", G_CALLBACK(on_motion), &t);
  }
  gtk_status_icon_set_visible(t.icon, TRUE);
}

}  // namespace

Result<TrayId> make_tray(GtkState& state, const TraySpec& spec) {
  const Image& img = spec.icon;
  const std::uint64_t expected = std::uint64_t(img.width) * img.height * 4;
  const bool has_picture = img.width > 0 && img.height > 0;
  if ((has_picture && img.rgba.size() != expected) || (!has_picture && !img.rgba.empty()) ||
      img.width > G_MAXSHORT || img.height > G_MAXSHORT)
    return make_error("the tray icon's picture is not " + std::to_string(img.width) + " x " +
                      std::to_string(img.height) + " RGBA pixels");
  if (spec.menu && !menu_widget(state, *spec.menu)) return make_error("menu not found");

  auto entry = std::make_unique<TrayEntry>();
  TrayEntry& t = *entry;
  t.state = &state;
  t.id = state.next_id++;
  t.spec_id = spec.id;
  t.menu = spec.menu;
  t.menu_on_left_click = spec.menu_on_left_click;
  TrayId id = t.id;
  state.trays.emplace(id, std::move(entry));
  // The picture's bytes stay the caller's for the icon's life, so the spec's
  // view of them may be kept until the icon is shown.
  after_first_load(state, [&state, id, img] {
    auto it = state.trays.find(id);
    if (it != state.trays.end() && !it->second->icon) show_icon(*it->second, img);
  });
  return id;
}

void release_tray(GtkState& state, TrayId tray) {
  auto it = state.trays.find(tray);
  if (it == state.trays.end()) return;
  TrayEntry& t = *it->second;
  if (t.plug) g_signal_handlers_disconnect_by_data(t.plug, &t);
  if (t.icon) {
    g_signal_handlers_disconnect_by_data(t.icon, &t);
    gtk_status_icon_set_visible(t.icon, FALSE);
    g_object_unref(t.icon);
  }
  if (t.pixbuf) g_object_unref(t.pixbuf);
  state.trays.erase(it);
}

void release_all_trays(GtkState& state) {
  while (!state.trays.empty()) release_tray(state, state.trays.begin()->first);
}

}  // namespace umbra

G_GNUC_END_IGNORE_DEPRECATIONS
