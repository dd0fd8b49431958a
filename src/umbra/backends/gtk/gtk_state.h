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

namespace umbra {

struct GtkState;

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
};

struct MenuItemEntry {
  GtkState* state = nullptr;
  std::string id;               // the framework's id, sent with each activation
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
  GtkStatusIcon* icon = nullptr;
  GdkPixbuf* pixbuf = nullptr;  // borrows the caller's RGBA bytes
  GtkWidget* plug =
      nullptr;  // the icon's own widget in the notification area, for pointer crossing
  std::optional<MenuId> menu;
  bool menu_on_left_click = true;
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
  // One web context per storage place: contexts own the network process and the scheme.
  std::map<std::string, WebKitWebContext*> contexts;

  GtkWidget* dialog = nullptr;  // the missing-runtime dialog while it is up
  std::vector<guint> sources;   // signal watches, removed on destruction
  gulong theme_handlers[2] = {0, 0};
  bool dark = false;  // last theme told to the windows

  // Work held back until the first page has loaded (after_first_load.h).
  bool first_load_pending = false;  // a window's first page is loading
  bool first_load_seen = false;
  std::vector<std::function<void()>> after_first_load;
  guint first_load_timer = 0;
  guint after_first_load_source = 0;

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
