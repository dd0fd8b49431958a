/*
 * Builds a toplevel window holding one WebKit web view and turns the window's and view's signals
 * into sink events. create_gtk_window puts a heap WindowEntry into GtkState::windows and starts
 * the page load before the window exists, then applies the settings and connects handlers that
 * each get the entry's address as data. on_destroy disconnects them and erases the entry, so no
 * handler outlives it. Zoom keys and Ctrl+wheel are connected only when zoomHotkeysEnabled is set.
 */
#include "umbra/backends/gtk/gtk_window.h"
#include "umbra/backends/gtk/borrowed_pixbuf.h"
#include "umbra/backends/gtk/load_report.h"

#include <algorithm>
#include <cmath>

#include "umbra/backends/gtk/after_first_load.h"
#include "umbra/backends/gtk/ipc_relay.h"
#include "umbra/backends/gtk/system_theme.h"
#include "umbra/backends/gtk/web_context.h"
#include "umbra/backends/gtk/window_placement.h"

namespace umbra {
namespace {

// Each zoom step multiplies or divides the level by 1.1 within 0.3..5.0, so 4.8 * 1.1 = 5.28 is
// held at 5.0.
constexpr double kZoomStep = 1.1;
constexpr double kZoomMin = 0.3;
constexpr double kZoomMax = 5.0;

// Rounds to the nearest integer and clamps to 0..G_MAXSHORT; NaN or infinity gives fallback.
// Example: 1234.6 gives 1235, -20 gives 0, 100000 gives G_MAXSHORT.
int to_int(double v, int fallback) {
  if (!std::isfinite(v)) return fallback;
  return static_cast<int>(std::clamp(std::lround(v), 0L, static_cast<long>(G_MAXSHORT)));
}

void emit(WindowEntry& w, WindowEvent event) {
  WindowId id = w.id;
  notify_sink(*w.state, [&](BackendSink& sink) { sink.on_window_event(id, event); });
}

// GTK keeps the window when delete-event returns TRUE, which happens only if the sink's handler
// called prevent_close during this call; with no sink the close goes ahead.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  // Shared, so that a handler that keeps prevent_close and calls it late
  // changes nothing instead of writing to a dead frame.
  auto prevented = std::make_shared<bool>(false);
  WindowEvent event = CloseRequested{[prevented] { *prevented = true; }};
  WindowId id = w.id;
  notify_sink(*w.state, [&](BackendSink& sink) { sink.on_window_event(id, event); });
  return *prevented;  // TRUE keeps the window
}

// Tells the sink first, while the entry is still valid; erasing it last frees w, so nothing may
// touch w afterwards.
void on_destroy(GtkWidget*, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  GtkState& state = *w.state;
  emit(w, Destroyed{});
  // Nothing may reach the entry once it is gone, even while GTK tears the widgets down.
  g_signal_handlers_disconnect_by_data(w.window, &w);
  g_signal_handlers_disconnect_by_data(w.view, &w);
  // The IPC handler on the content manager was connected with the state as its data, not the
  // entry; this stops the view's page messages from reaching on_message once the window is gone.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w.view), &state);
  state.windows.erase(w.id);  // frees w
}

// Size and position are reported in physical pixels, logical times the scale factor, and each only
// when it differs from the last report: at scale 2 an 800x600 configure gives 1600x1200. Returning
// FALSE lets GTK handle the event too.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  track_normal_geometry(w);
  const double scale = gtk_widget_get_scale_factor(widget);
  PhysicalSize size{e->width * scale, e->height * scale};
  PhysicalPosition position{e->x * scale, e->y * scale};
  if (!w.reported_size || w.reported_size->width != size.width ||
      w.reported_size->height != size.height) {
    w.reported_size = size;
    emit(w, Resized{size});
  }
  // The sink may have destroyed the window; look it up again.
  WindowEntry* still = w.state->window(w.id);
  if (!still) return FALSE;
  if (!still->reported_position || still->reported_position->x != position.x ||
      still->reported_position->y != position.y) {
    still->reported_position = position;
    emit(*still, Moved{position});
  }
  return FALSE;
}

// A committed load replaces the document: whatever the old page set up goes.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  // A failed load finishes too.
  if (event == WEBKIT_LOAD_FINISHED) first_load_finished(*w.state);
  // Only a committed load counts as a new page for the sink; other load events stop here.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  WindowId id = w.id;
  notify_sink(*w.state, [&](BackendSink& sink) { sink.on_page_load(id); });
}

void on_active(GObject* object, GParamSpec*, gpointer data) {
  emit(*static_cast<WindowEntry*>(data),
       Focused{gtk_window_is_active(GTK_WINDOW(object)) != FALSE});
}

void on_scale(GObject* object, GParamSpec*, gpointer data) {
  emit(*static_cast<WindowEntry*>(data),
       ScaleFactorChanged{double(gtk_widget_get_scale_factor(GTK_WIDGET(object)))});
}

void zoom(WebKitWebView* view, double factor) {
  // A factor of 0 resets the level to 1.0; any other factor scales the current level, then the
  // result is clamped.
  double level = factor == 0 ? 1.0 : webkit_web_view_get_zoom_level(view) * factor;
  webkit_web_view_set_zoom_level(view, std::clamp(level, kZoomMin, kZoomMax));
}

gboolean on_zoom_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  // Ctrl must be held and Alt must not; other modifiers are ignored. Keys not listed return FALSE
  // so the page still gets them.
  if ((e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != GDK_CONTROL_MASK) return FALSE;
  switch (e->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom(w.view, kZoomStep);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      zoom(w.view, 1 / kZoomStep);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      zoom(w.view, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_zoom_wheel(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  // Without Ctrl the page scrolls as usual. A horizontal step leaves dy at 0 and is only
  // swallowed; a smooth scroll zooms one full step whatever the size of delta_y, by its sign
  // alone.
  if (!(e->state & GDK_CONTROL_MASK)) return FALSE;
  double dy = 0;
  if (e->direction == GDK_SCROLL_UP)
    dy = -1;
  else if (e->direction == GDK_SCROLL_DOWN)
    dy = 1;
  else if (e->direction == GDK_SCROLL_SMOOTH)
    dy = e->delta_y;
  if (dy < 0)
    zoom(w.view, kZoomStep);
  else if (dy > 0)
    zoom(w.view, 1 / kZoomStep);
  return TRUE;  // Ctrl+wheel never scrolls the page
}

// Motif function hints need the X window, so they are set once it exists.
void on_realize(GtkWidget* widget, gpointer data) {
  auto& w = *static_cast<WindowEntry*>(data);
  if (w.maximizable && w.minimizable) return;
  // With GDK_FUNC_ALL set, the other bits name functions to remove, so maximizable false gives
  // ALL|MAXIMIZE: everything but maximize.
  int off = (w.maximizable ? 0 : GDK_FUNC_MAXIMIZE) | (w.minimizable ? 0 : GDK_FUNC_MINIMIZE);
  gdk_window_set_functions(gtk_widget_get_window(widget), GdkWMFunction(GDK_FUNC_ALL | off));
}

void apply_web_settings(WebKitWebView* view, const WindowSettings& settings,
                        const WebViewSetup& webview) {
  WebKitSettings* ws = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(ws, webview.devtools);
  webkit_settings_set_enable_javascript(ws, !settings.javascriptDisabled);
  if (settings.userAgent) webkit_settings_set_user_agent(ws, settings.userAgent->c_str());
  GdkRGBA background;
  // transparent wins over backgroundColor; a colour that gdk_rgba_parse cannot read leaves
  // WebKit's own background.
  if (settings.transparent) {
    background = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &background);
  } else if (settings.backgroundColor &&
             gdk_rgba_parse(&background, settings.backgroundColor->c_str())) {
    webkit_web_view_set_background_color(view, &background);
  }
  if (!settings.dragDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(view));
}

void apply_window_settings(GtkWindow* window, WebKitWebView* view, const WindowSettings& s) {
  gtk_window_set_title(window, s.title.c_str());
  if (s.windowClassname) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window, s.windowClassname->c_str(), s.windowClassname->c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // A non-finite width or height falls back to 800 or 600, and zero or negative becomes 1.
  const int width = std::max(1, to_int(s.width, 800));
  const int height = std::max(1, to_int(s.height, 600));
  gtk_window_set_default_size(window, width, height);
  gtk_window_set_resizable(window, s.resizable);
  // A fixed-size window takes its size from its content.
  if (!s.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), width, height);

  GdkGeometry hints{};
  int mask = 0;
  // Hints are set only when a limit is given; a missing minimum side becomes 0 and a missing
  // maximum side G_MAXSHORT, so minWidth 300 alone gives a 300x0 minimum.
  if (s.minWidth || s.minHeight) {
    hints.min_width = to_int(s.minWidth.value_or(0), 0);
    hints.min_height = to_int(s.minHeight.value_or(0), 0);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.maxWidth || s.maxHeight) {
    hints.max_width = to_int(s.maxWidth.value_or(G_MAXSHORT), G_MAXSHORT);
    hints.max_height = to_int(s.maxHeight.value_or(G_MAXSHORT), G_MAXSHORT);
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));

  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_deletable(window, s.closable);
  gtk_window_set_skip_taskbar_hint(window, s.skipTaskbar);
  gtk_window_set_keep_above(window, s.alwaysOnTop);
  // alwaysOnTop wins when both it and alwaysOnBottom are set.
  gtk_window_set_keep_below(window, s.alwaysOnBottom && !s.alwaysOnTop);
  if (s.visibleOnAllWorkspaces) gtk_window_stick(window);
  gtk_window_set_accept_focus(window, s.focusable);
  gtk_window_set_focus_on_map(window, s.focus && s.focusable);
  // center takes precedence over x/y; a move happens when either coordinate is set, the other
  // defaulting to 0.
  if (s.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (s.x || s.y) {
    gtk_window_move(window, to_int(s.x.value_or(0), 0), to_int(s.y.value_or(0), 0));
  }
  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
  // The RGBA visual is used only if the screen offers one; app-paintable is set either way.
  if (s.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))))
      gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

}  // namespace

Result<WindowId> create_gtk_window(GtkState& state, const WindowSettings& settings,
                                   const WebViewSetup& webview) {
  // The entry lives on the heap so the address given to the handlers stays fixed while the map
  // changes; ids come from the state's single counter, also used for menu items and menus.
  auto entry = std::make_unique<WindowEntry>();
  WindowEntry& w = *entry;
  w.state = &state;
  w.id = state.next_id++;
  w.maximizable = settings.maximizable;
  w.minimizable = settings.minimizable;
  w.zoom_hotkeys = settings.zoomHotkeysEnabled;
  apply_theme(state, settings.theme);
  watch_system_theme(state);

  // The page first: its load starts WebKit's web process, the longest part
  // of the start, and the window is made while that process starts.
  WebKitWebContext* context = web_context_for(state, settings, webview);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_page_scripts(state, content, webview.origin, webview.init_script);
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", content, nullptr));
  g_object_unref(content);
  apply_web_settings(w.view, settings, webview);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), &w);
  if (settings.zoomHotkeysEnabled)
    g_signal_connect(w.view, "scroll-event", G_CALLBACK(on_zoom_wheel), &w);

  // Registered before the first request, which comes once the loop runs again.
  WindowId id = w.id;
  state.windows.emplace(id, std::move(entry));
  report_load_finished_if_asked(w.view);
  // Paired with first_load_finished in on_load_changed, which runs on WEBKIT_LOAD_FINISHED whether
  // the load succeeded or failed.
  first_load_started(state);
  webkit_web_view_load_uri(w.view, webview.url.c_str());

  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_settings(w.window, w.view, settings);
  // The pixbuf borrows the icon's bytes; gtk_window_set_icon takes its own reference, so ours is
  // dropped at once.
  if (GdkPixbuf* pixbuf = webview.window_icon ? borrowed_pixbuf(*webview.window_icon) : nullptr) {
    gtk_window_set_icon(w.window, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  gtk_widget_show(GTK_WIDGET(w.view));

  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(on_destroy), &w);
  g_signal_connect(w.window, "configure-event", G_CALLBACK(on_configure), &w);
  g_signal_connect(w.window, "notify::is-active", G_CALLBACK(on_active), &w);
  g_signal_connect(w.window, "notify::scale-factor", G_CALLBACK(on_scale), &w);
  g_signal_connect(w.window, "realize", G_CALLBACK(on_realize), &w);
  if (settings.zoomHotkeysEnabled)
    g_signal_connect(w.window, "key-press-event", G_CALLBACK(on_zoom_key), &w);

  // A window not marked visible is made but not shown; presenting it also needs both focus and
  // focusable.
  if (settings.visible) {
    gtk_widget_show(GTK_WIDGET(w.window));
    if (settings.focus && settings.focusable) gtk_window_present(w.window);
  }
  return id;
}

void destroy_all_windows(GtkState& state) {
  std::vector<GtkWindow*> windows;
  for (auto& [id, w] : state.windows) windows.push_back(w->window);
  for (GtkWindow* window : windows) gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace umbra
