/*
 * Publishes a tray icon on a D-Bus connection. The constructor registers the item's object at a
 * fixed path, asks for its own bus name, and watches for the watcher's name. Registration with the
 * watcher is attempted only once the name is held and a watcher is present, and again whenever
 * either comes back. Losing either one, or a failed registration, reports the item as not shown,
 * with repeats of the same answer suppressed. Property reads are answered from the spec and the
 * precomputed ARGB pixels, and method calls are acknowledged before they are forwarded to the
 * Events callbacks.
 */
#include "umbra/backends/gtk/status_notifier_item.h"

#include <cstring>

namespace umbra {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// GDBus checks incoming method calls and their argument types against this description before
// on_call runs.
constexpr const char* kXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // Parsed once, on the first call, and never freed; every item shares the same interface info.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

// An empty a(iiay) array, which hosts get for any picture the item does not have.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* pixmaps(const std::vector<std::uint8_t>& argb, const Image& icon) {
  // An empty argb, which is what argb_of returns for an unusable image, gives an array with no
  // entries.
  if (argb.empty()) return no_pixmaps();
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* one = g_variant_new("(ii@ay)", gint32(icon.width), gint32(icon.height), bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

}  // namespace

// Returns an empty vector for an image with no pixels or with a buffer that is not exactly four
// bytes per pixel; a 2x3 image, for instance, needs 24 bytes.
std::vector<std::uint8_t> argb_of(const Image& rgba) {
  const std::size_t pixels = std::size_t(rgba.width) * rgba.height;
  if (pixels == 0 || rgba.rgba.size() != pixels * 4) return {};
  std::vector<std::uint8_t> out(pixels * 4);
  // Each pixel R,G,B,A becomes A,R,G,B, so (10,20,30,255) comes out as (255,10,20,30).
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &rgba.rgba[i * 4];
    std::uint8_t* q = &out[i * 4];
    q[0] = p[3];  // alpha first, then red, green, blue: a big-endian 32-bit ARGB
    q[1] = p[0];
    q[2] = p[1];
    q[3] = p[2];
  }
  return out;
}

// argb_ is built from spec_.icon rather than from spec, which has already been moved from by then;
// this depends on argb_ being declared after spec_.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, StatusNotifierSpec spec, Events events)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      spec_(std::move(spec)),
      events_(std::move(events)),
      argb_(argb_of(spec_.icon)) {
  // this is passed as user data, so the item must not move while it is registered; there is no
  // set-property handler because every property is read-only.
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  object_ = g_dbus_connection_register_object(bus_, kPath, interface_info(), &vtable, this, nullptr,
                                              nullptr);
  // With DO_NOT_QUEUE, a name that is already taken leads to on_name_lost instead of a wait in
  // line.
  name_ = g_bus_own_name_on_connection(bus_, spec_.bus_name.c_str(),
                                       G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                                       on_name_lost, this, nullptr);
  // on_no_watcher also runs at once when no watcher is on the bus, which produces the early
  // shown(false) that Events describes.
  watch_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher,
                                          on_no_watcher, this, nullptr);
}

// Cancelling first makes a pending on_registered see G_IO_ERROR_CANCELLED, so it returns without
// touching the item.
StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  g_bus_unwatch_name(watch_);
  g_bus_unown_name(name_);
  if (object_) g_dbus_connection_unregister_object(bus_, object_);
  g_object_unref(bus_);
}

// told_ starts empty, so the first answer always goes out and later ones only when they change:
// false, false, true reports false and then true.
void StatusNotifierItem::tell(bool shown) {
  if (told_ == shown) return;
  told_ = shown;
  if (events_.shown) events_.shown(shown);
}

void StatusNotifierItem::register_with_watcher() {
  // Whichever of on_name_acquired and on_watcher comes second makes the call. NO_AUTO_START keeps
  // the bus from starting a watcher that is not running.
  if (!have_name_ || !have_watcher_) return;
  g_dbus_connection_call(bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", spec_.bus_name.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel_, on_registered, this);
}

void StatusNotifierItem::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) g_variant_unref(reply);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;  // the item is gone
  // A reply means the watcher took the item; any other error counts as not shown.
  static_cast<StatusNotifierItem*>(data)->tell(reply != nullptr);
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  auto& self = *static_cast<StatusNotifierItem*>(data);
  self.have_name_ = true;
  self.register_with_watcher();
}

void StatusNotifierItem::on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  auto& self = *static_cast<StatusNotifierItem*>(data);
  self.have_name_ = false;
  self.tell(false);
}

// A watcher that appears, including one that restarts, gets the item registered again.
void StatusNotifierItem::on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto& self = *static_cast<StatusNotifierItem*>(data);
  self.have_watcher_ = true;
  self.register_with_watcher();
}

void StatusNotifierItem::on_no_watcher(GDBusConnection*, const gchar*, gpointer data) {
  auto& self = *static_cast<StatusNotifierItem*>(data);
  self.have_watcher_ = false;
  self.tell(false);
}

void StatusNotifierItem::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation, gpointer data) {
  auto& self = *static_cast<StatusNotifierItem*>(data);
  // Only the three methods that take (ii) pick a handler. Scroll leaves it null and is only
  // acknowledged.
  std::function<void(int, int)>* handler = nullptr;
  if (std::strcmp(method, "Activate") == 0)
    handler = &self.events_.activate;
  else if (std::strcmp(method, "SecondaryActivate") == 0)
    handler = &self.events_.secondary_activate;
  else if (std::strcmp(method, "ContextMenu") == 0)
    handler = &self.events_.context_menu;
  gint32 x = 0, y = 0;
  if (handler) g_variant_get(parameters, "(ii)", &x, &y);
  // Scroll has nothing to report. Answered first: a handler may end the program.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // An empty std::function counts as having no handler.
  if (handler && *handler) (*handler)(x, y);
}

GVariant* StatusNotifierItem::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError**, gpointer data) {
  auto& self = *static_cast<StatusNotifierItem*>(data);
  const StatusNotifierSpec& s = self.spec_;
  auto is = [property](const char* name) { return std::strcmp(property, name) == 0; };
  // Category, Status and WindowId are fixed values, not taken from the spec.
  if (is("Category")) return g_variant_new_string("ApplicationStatus");
  if (is("Id")) return g_variant_new_string(s.id.c_str());
  if (is("Title")) return g_variant_new_string(s.title.c_str());
  if (is("Status")) return g_variant_new_string("Active");
  if (is("WindowId")) return g_variant_new_int32(0);
  if (is("IconPixmap")) return pixmaps(self.argb_, s.icon);
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return no_pixmaps();
  if (is("IconThemePath") || is("IconName") || is("OverlayIconName") || is("AttentionIconName") ||
      is("AttentionMovieName"))
    return g_variant_new_string("");
  // Of the tooltip's icon name, pixmaps, title and text, only the title is filled in, and it comes
  // from spec's title.
  if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), s.title.c_str(), "");
  if (is("ItemIsMenu")) return g_variant_new_boolean(s.item_is_menu);
  if (is("Menu"))
    return g_variant_new_object_path(s.menu_path.empty() ? "/NO_DBUSMENU" : s.menu_path.c_str());
  // A property name that matches none of the above gives null.
  return nullptr;
}

}  // namespace umbra
