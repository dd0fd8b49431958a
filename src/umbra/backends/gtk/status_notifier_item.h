#pragma once
// A tray icon as a StatusNotifierItem: the org.kde.StatusNotifierItem object
// on the session bus, registered with the desktop's
// org.kde.StatusNotifierWatcher, which hands it to the hosts that show it
// (KDE Plasma, GNOME's tray extension, Xfce, Cinnamon, Wayland bars).
// Registered again whenever a watcher comes (back).
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "umbra/core/app_config.h"

namespace umbra {

struct StatusNotifierSpec {
  std::string bus_name;  // "org.kde.StatusNotifierItem-<pid>-<n>"
  std::string id;
  std::string title;          // also the tooltip's title
  Image icon;                 // RGBA; empty: no picture
  std::string menu_path;      // empty: no menu
  bool item_is_menu = false;  // the host opens the menu on a primary click
};

// The picture as IconPixmap carries it: ARGB32 in network byte order.
std::vector<std::uint8_t> argb_of(const Image& rgba);

class StatusNotifierItem {
 public:
  struct Events {
    // What the host asks for, with the pointer's position on the screen.
    std::function<void(int x, int y)> activate;            // primary click
    std::function<void(int x, int y)> secondary_activate;  // middle click
    std::function<void(int x, int y)> context_menu;        // menu, when the host does not show it
    // Whether a watcher has taken the item; false at once when there is none.
    std::function<void(bool shown)> shown;
  };

  StatusNotifierItem(GDBusConnection* bus, StatusNotifierSpec spec, Events events);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer self);
  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self);
  static void on_name_lost(GDBusConnection*, const gchar*, gpointer self);
  static void on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_no_watcher(GDBusConnection*, const gchar*, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  void register_with_watcher();
  void tell(bool shown);

  GDBusConnection* bus_;
  StatusNotifierSpec spec_;
  Events events_;
  std::vector<std::uint8_t> argb_;
  GCancellable* cancel_ = g_cancellable_new();
  guint object_ = 0;
  guint name_ = 0;
  guint watch_ = 0;
  bool have_name_ = false;
  bool have_watcher_ = false;
  std::optional<bool> told_;
};

}  // namespace umbra
