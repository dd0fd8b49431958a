#include "umbra/backends/gtk/system_theme.h"

#include <gtk/gtk.h>

#include <string>

#include "umbra/backends/gtk/gtk_state.h"
#include "umbra/backends/gtk/session_bus.h"
#include "umbra/backends/gtk/theme_portal.h"

namespace umbra {
namespace {

constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

void tell_windows(GtkState& state, bool dark) {
  std::vector<WindowId> ids;
  for (auto& [id, w] : state.windows) ids.push_back(id);
  for (WindowId id : ids) {
    if (!state.window(id)) continue;  // a handler may have closed it
    WindowEvent event = ThemeChanged{dark};
    notify_sink(state, [&](BackendSink& sink) { sink.on_window_event(id, event); });
  }
}

void set_prefer_dark(GtkState& state, bool dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  state.theme.writing = true;
  g_object_set(settings, kPreferDark, dark, nullptr);
  state.theme.writing = false;
}

bool read_prefer_dark() {
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, kPreferDark, &dark, nullptr);
  return dark;
}

// Works out the desktop's choice again and tells the windows when it changed.
void refresh(GtkState& state) {
  ThemeWatch& t = state.theme;
  bool dark;
  if (t.portal && !t.fixed) {
    // GTK 3 themes switch to their dark variant through this setting; the
    // desktop's own value is kept to go back to.
    if (!t.own_prefer_dark) t.own_prefer_dark = read_prefer_dark();
    if (read_prefer_dark() != *t.portal) set_prefer_dark(state, *t.portal);
    dark = *t.portal;
  } else {
    if (t.own_prefer_dark) {
      bool own = *t.own_prefer_dark;
      t.own_prefer_dark.reset();
      if (!t.fixed) set_prefer_dark(state, own);
    }
    dark = gtk_theme_is_dark();
  }
  if (dark == state.dark) return;
  state.dark = dark;
  tell_windows(state, dark);
}

void on_gtk_setting(GObject*, GParamSpec*, gpointer data) {
  GtkState& state = *static_cast<GtkState*>(data);
  if (state.theme.writing) return;
  // The desktop changed GTK's own value while the portal's choice is applied:
  // that is the value to go back to.
  if (state.theme.own_prefer_dark) state.theme.own_prefer_dark = read_prefer_dark();
  refresh(state);
}

}  // namespace

bool gtk_theme_is_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  char* name = nullptr;
  g_object_get(settings, kPreferDark, &prefer_dark, "gtk-theme-name", &name, nullptr);
  std::string theme = name ? name : "";
  g_free(name);
  // Dark variants are named "<theme>-dark" (Adwaita-dark, Arc-Dark, ...).
  for (auto& c : theme) c = static_cast<char>(g_ascii_tolower(c));
  bool dark_name = theme.size() >= 5 && theme.compare(theme.size() - 5, 5, "-dark") == 0;
  return prefer_dark || dark_name;
}

void apply_theme(GtkState& state, const std::optional<Theme>& theme) {
  if (!theme) return;
  // A window's own choice wins over the desktop's from now on.
  state.theme.own_prefer_dark.reset();
  state.theme.fixed = true;
  set_prefer_dark(state, *theme == Theme::Dark);
  if (state.theme.watched) refresh(state);
}

void watch_system_theme(GtkState& state) {
  ThemeWatch& t = state.theme;
  if (t.watched) return;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  t.watched = true;
  state.dark = gtk_theme_is_dark();
  t.handlers[0] =
      g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_gtk_setting), &state);
  t.handlers[1] = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                                   G_CALLBACK(on_gtk_setting), &state);
  with_session_bus(state, [&state](GDBusConnection* bus) {
    if (!bus || !state.theme.watched) return;
    state.theme.reader = std::make_unique<ThemePortal>(bus, [&state](PortalScheme scheme) {
      state.theme.portal = scheme;
      refresh(state);
    });
  });
}

void unwatch_system_theme(GtkState& state) {
  ThemeWatch& t = state.theme;
  t.reader.reset();
  GtkSettings* settings = gtk_settings_get_default();
  for (gulong& h : t.handlers) {
    if (h && settings) g_signal_handler_disconnect(settings, h);
    h = 0;
  }
  t.watched = false;
}

}  // namespace umbra
