/*
 * Turns the desktop portal's color-scheme setting into dark, light or nothing, and reports each
 * change through one callback. The constructor subscribes to SettingChanged and watches the
 * portal's bus name. Each time the name appears, the value is read asynchronously, first with
 * ReadOne and, on an older portal, with Read. A vanished name resets the value to nothing. Signal,
 * reply and vanish all funnel into set(), which calls on_change only when the value differs from
 * the last one. The destructor cancels pending reads before it releases the watch, the
 * subscription and the bus reference.
 */
#include "umbra/backends/gtk/theme_portal.h"

#include <cstring>

namespace umbra {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

}  // namespace

PortalScheme portal_scheme_from(GVariant* value) {
  if (!value) return std::nullopt;
  // Taken as a reference of its own so each unwrapping step can drop the level it leaves; the
  // caller's reference is untouched.
  GVariant* v = g_variant_ref(value);
  // Read() wraps the value in one variant more than ReadOne() and the signal do.
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  // Starts empty, so any type other than uint32, and any number other than the two handled below,
  // gives no preference.
  PortalScheme scheme;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    // 0 no preference, 1 prefer dark, 2 prefer light.
    guint32 n = g_variant_get_uint32(v);
    if (n == 1) scheme = true;
    if (n == 2) scheme = false;
  }
  g_variant_unref(v);
  return scheme;
}

ThemePortal::ThemePortal(GDBusConnection* bus, std::function<void(PortalScheme)> on_change)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), on_change_(std::move(on_change)) {
  signal_ = g_dbus_connection_signal_subscribe(bus_, kPortal, kSettings, "SettingChanged", kPath,
                                               kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
                                               on_setting_changed, this, nullptr);
  // Started when the desktop can start it; followed when it ends or comes back.
  watch_ = g_bus_watch_name_on_connection(bus_, kPortal, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                          on_appeared, on_vanished, this, nullptr);
}

ThemePortal::~ThemePortal() {
  // Cancelling first makes a read still in flight finish with a cancelled error, and on_read then
  // returns without touching this object.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  g_bus_unwatch_name(watch_);
  g_dbus_connection_signal_unsubscribe(bus_, signal_);
  g_object_unref(bus_);
}

void ThemePortal::on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  static_cast<ThemePortal*>(self)->read("ReadOne");
}

void ThemePortal::on_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<ThemePortal*>(self)->set(std::nullopt);
}

void ThemePortal::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* parameters, gpointer self) {
  // The subscription already filters on the namespace as the first argument; the key is still
  // checked here because other keys of the same namespace arrive through the same signal.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The strings are borrowed from parameters, while the value comes with a reference of its own
  // that is dropped below.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<ThemePortal*>(self)->set(portal_scheme_from(value));
  g_variant_unref(value);
}

void ThemePortal::read(const char* method) {
  // The answer comes back through the main loop; cancelled with the watch.
  auto* call = new std::pair<ThemePortal*, bool>(this, std::strcmp(method, "ReadOne") == 0);
  // No auto-start here: read runs only after the watch has seen the name, or as the fallback to a
  // call that reached it.
  g_dbus_connection_call(bus_, kPortal, kPath, kSettings, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel_, on_read, call);
}

void ThemePortal::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<std::pair<ThemePortal*, bool>*>(data);
  // Copied out before the pair is freed; self is dereferenced only when the call was not
  // cancelled.
  auto [self, was_read_one] = *call;
  delete call;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    // Portals before version 2 have only Read().
    const bool old_portal = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (!cancelled && old_portal && was_read_one) self->read("Read");
    return;
  }
  // The reply is a tuple holding one variant; ReadOne's answer holding uint32 1, for example,
  // unwraps once in portal_scheme_from and gives dark.
  GVariant* value = g_variant_get_child_value(reply, 0);
  self->set(portal_scheme_from(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

void ThemePortal::set(PortalScheme scheme) {
  // This also keeps a vanished portal from reporting nothing twice, and an unchanged
  // SettingChanged from reaching the callback.
  if (scheme == scheme_) return;
  scheme_ = scheme;
  on_change_(scheme);
}

}  // namespace umbra
