#pragma once
// The freedesktop appearance setting "color-scheme", read from the desktop
// portal (org.freedesktop.portal.Settings) and followed through its
// SettingChanged signal. Current GNOME and KDE keep the light/dark choice
// there rather than in GTK's settings.
#include <gio/gio.h>

#include <functional>
#include <optional>

namespace umbra {

// What the portal says: dark, light, or nothing (no preference, no portal,
// an answer that does not read).
using PortalScheme = std::optional<bool>;
PortalScheme portal_scheme_from(GVariant* value);  // the setting's value, variants unwrapped

class ThemePortal {
 public:
  // on_change runs on the main thread whenever what the portal says changes.
  ThemePortal(GDBusConnection* bus, std::function<void(PortalScheme)> on_change);
  ~ThemePortal();
  ThemePortal(const ThemePortal&) = delete;
  ThemePortal& operator=(const ThemePortal&) = delete;

 private:
  static void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant* parameters, gpointer self);
  static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
  void read(const char* method);
  void set(PortalScheme scheme);

  GDBusConnection* bus_;
  std::function<void(PortalScheme)> on_change_;
  GCancellable* cancel_ = g_cancellable_new();
  guint watch_ = 0;
  guint signal_ = 0;
  PortalScheme scheme_;
};

}  // namespace umbra
