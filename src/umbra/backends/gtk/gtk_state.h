#pragma once
// What the GTK backend keeps between calls. Main thread only, except where
// a member says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "umbra/app/backend.h"
#include "umbra/backends/gtk/dbus_menu.h"
#include "umbra/backends/gtk/status_notifier_item.h"
#include "umbra/backends/gtk/theme_portal.h"

namespace umbra {

struct GtkState;

// Where a hidden window goes back to (window_placement.h).
struct WindowPlacement {
  GdkRectangle geometry{};  // the frame's position, the content's size
  bool maximized = false;
};

struct WindowEntry {
  GtkState* state = nullptr;
  WindowId id = 0;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool maximizable = true;
  bool minimizable = true;
  bool zoom_hotkeys = false;
  bool devtools_open = false;
  // Last geometry told to the sink, so that only changes are reported.
  std::optional<PhysicalSize> reported_size;
  std::optional<PhysicalPosition> reported_position;
  std::optional<GdkRectangle> normal_geometry;  // last seen neither maximized nor full-screen
  std::optional<WindowPlacement> placement;     // while hidden
};

struct MenuItemEntry {
  GtkState* state = nullptr;
  std::string id;  // the framework's id, sent with each activation
  std::string text;
  bool enabled = true;
  GtkWidget* widget = nullptr;  // our own reference: safe to release after its menu is gone
};

struct MenuEntry {
  GtkWidget* menu = nullptr;  // our own reference
  std::vector<MenuItemId> items;
};

struct TrayEntry {
  GtkState* state = nullptr;
  TrayId id = 0;
  std::string spec_id;
  std::string title;
  Image picture;  // the caller's RGBA bytes, kept by the caller
  std::optional<MenuId> menu;
  bool menu_on_left_click = true;
  // Shown through a StatusNotifierWatcher when the session bus has one...
  std::unique_ptr<StatusNotifierItem> item;
  std::unique_ptr<DbusMenu> item_menu;
  // ...and as an XEmbed icon otherwise.
  GtkStatusIcon* icon = nullptr;
  GdkPixbuf* pixbuf = nullptr;  // borrows the caller's RGBA bytes
  GtkWidget* plug =
      nullptr;  // the icon's own widget in the notification area, for pointer crossing
  bool told_unavailable = false;
};

// Following the desktop's light or dark setting (system_theme.h).
struct ThemeWatch {
  bool watched = false;
  gulong handlers[2] = {0, 0};
  std::unique_ptr<ThemePortal> reader;
  PortalScheme portal;                  // what the portal says, while it says anything
  std::optional<bool> own_prefer_dark;  // GTK's value from the desktop, while the portal's applies
  bool fixed = false;                   // a window asked for light or dark itself
  bool writing = false;                 // our own change of GTK's setting is under way
};

struct GtkState {
  std::thread::id main_thread = std::this_thread::get_id();
  BackendSink* sink = nullptr;    // set while run() runs
  std::atomic<int> exit_code{0};  // any thread
  std::atomic<bool> exit_requested{false};
  bool initialised = false;

  std::uint64_t next_id = 1;
  std::map<WindowId, std::unique_ptr<WindowEntry>> windows;
  std::map<MenuItemId, std::unique_ptr<MenuItemEntry>> menu_items;
  std::map<MenuId, MenuEntry> menus;
  std::map<TrayId, std::unique_ptr<TrayEntry>> trays;
  bool status_notifier_taken = false;  // one item per process: its object path is fixed
  // One web context per storage place: contexts own the network process and the scheme.
  std::map<std::string, WebKitWebContext*> contexts;

  GtkWidget* dialog = nullptr;  // the missing-runtime dialog while it is up
  std::vector<guint> sources;   // signal watches, removed on destruction
  ThemeWatch theme;
  bool dark = false;  // last theme told to the windows

  // Work held back until the first page has loaded (after_first_load.h).
  bool first_load_pending = false;  // a window's first page is loading
  bool first_load_seen = false;
  std::vector<std::function<void()>> after_first_load;
  guint first_load_timer = 0;
  guint after_first_load_source = 0;

  // The session bus (session_bus.h), once asked for.
  GDBusConnection* bus = nullptr;
  bool bus_known = false;
  void* bus_request = nullptr;
  std::vector<std::function<void(GDBusConnection*)>> bus_waiters;

  WindowEntry* window(WindowId id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
  }
  WindowEntry* window_of_view(WebKitWebView* view) {
    for (auto& [id, w] : windows)
      if (w->view == view) return w.get();
    return nullptr;
  }
};

// Calls the sink, if the loop is running, without letting an exception
// reach GTK's C frames.
template <class F>
void notify_sink(GtkState& s, F&& f) {
  if (!s.sink) return;
  try {
    f(*s.sink);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "umbra: event handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "umbra: event handler failed\n");
  }
}

}  // namespace umbra
