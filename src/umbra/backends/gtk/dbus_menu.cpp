/*
 * Serves a flat menu on D-Bus. Every call reads a fresh items_() list, so the host sees the
 * current labels and enabled flags. export_at registers on_call and on_get with the object as user
 * data, and the destructor unregisters it. The root, id 0, carries only children-display. Items
 * 1..n carry label, enabled and visible and have no children. Clicks reach clicked_ as zero-based
 * positions, after the D-Bus reply has been sent.
 */
#include "umbra/backends/gtk/dbus_menu.h"

#include <cstring>

namespace umbra {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr const char* kXml = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/>
   <arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/>
   <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/>
   <arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/>
   <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg type="i" name="id" direction="in"/>
   <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
   <arg type="a(ia{sv})" name="updatedProps"/>
   <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
   <arg type="u" name="revision"/>
   <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
   <arg type="i" name="id"/>
   <arg type="u" name="timestamp"/>
  </signal>
 </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // Parsed on first use and kept for the life of the program; the lookup returns the interface
  // that the vtable serves.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

// Copies each string out of an "as" variant; the variant itself is left for the caller to release.
std::vector<std::string> strings_of(GVariant* as) {
  std::vector<std::string> out;
  GVariantIter it;
  const gchar* s = nullptr;
  g_variant_iter_init(&it, as);
  while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
  return out;
}

bool wanted(const std::vector<std::string>& names, const char* name) {
  if (names.empty()) return true;  // none asked for: all of them
  for (const auto& n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

// For example "save_as" becomes "save__as"; text without underscores comes back unchanged.
std::string dbusmenu_label(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// The object is built first so that its address can be the user data. If registration fails, the
// unique_ptr frees the object; registration_ is still 0 then, so the destructor unregisters
// nothing. GLib's message, if there is one, becomes the error.
Result<std::unique_ptr<DbusMenu>> DbusMenu::export_at(GDBusConnection* bus, const char* path,
                                                      Items items, Clicked clicked) {
  std::unique_ptr<DbusMenu> menu(new DbusMenu(bus, std::move(items), std::move(clicked)));
  // Static because GLib keeps the pointer while the object is registered. There is no set_property
  // handler, since all four properties are read-only.
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  GError* error = nullptr;
  menu->registration_ = g_dbus_connection_register_object(bus, path, interface_info(), &vtable,
                                                          menu.get(), nullptr, &error);
  if (!menu->registration_) {
    std::string message = error ? error->message : "cannot export the menu";
    g_clear_error(&error);
    return make_error(message);
  }
  return menu;
}

// Takes its own reference to the bus; the destructor drops it.
DbusMenu::DbusMenu(GDBusConnection* bus, Items items, Clicked clicked)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      items_(std::move(items)),
      clicked_(std::move(clicked)) {}

DbusMenu::~DbusMenu() {
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  g_object_unref(bus_);
}

// Ids 0 to n are known, 0 being the root. With three items, 3 is known and 4 and -1 are not.
bool DbusMenu::known(gint32 id) const {
  return id >= 0 && static_cast<std::size_t>(id) <= items_().size();
}

// Returns a floating a{sv}. An empty names list asks for every property, and an id that is not an
// item gives an empty dictionary.
GVariant* DbusMenu::properties(gint32 id, const std::vector<std::string>& names) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    if (wanted(names, "children-display"))
      g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&b);
  }
  auto items = items_();
  // Items are 1-based on the bus: id 1 reads items[0].
  if (id > 0 && static_cast<std::size_t>(id) <= items.size()) {
    const DbusMenuItem& item = items[static_cast<std::size_t>(id) - 1];
    if (wanted(names, "label"))
      g_variant_builder_add(&b, "{sv}", "label",
                            g_variant_new_string(dbusmenu_label(item.label).c_str()));
    if (wanted(names, "enabled"))
      g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
    if (wanted(names, "visible"))
      g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&b);
}

// Returns a floating (ia{sv}av). Only the root with a non-zero depth lists children, one per item,
// each with an empty child list; any other parent comes back with no children.
GVariant* DbusMenu::layout(gint32 parent, gint32 depth,
                           const std::vector<std::string>& names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // The items have no children of their own; the root's are listed unless
  // the host asked for the root alone.
  if (parent == 0 && depth != 0) {
    const std::size_t n = items_().size();
    for (std::size_t i = 1; i <= n; ++i) {
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
      GVariant* child =
          g_variant_new("(i@a{sv}av)", gint32(i), properties(gint32(i), names), &none);
      g_variant_builder_add(&children, "v", child);
    }
  }
  // g_variant_new consumes both the floating properties and the children builder, so nothing here
  // is left to free.
  return g_variant_new("(i@a{sv}av)", parent, properties(parent, names), &children);
}

// Returns true for the root and for any known item, and false otherwise. Events other than a click
// are accepted and ignored, and a click on a disabled item calls nothing. The position passed on
// is id - 1.
bool DbusMenu::event(gint32 id, const char* what) {
  if (id <= 0 || !known(id)) return id == 0;
  if (std::strcmp(what, "clicked") != 0) return true;  // hovered, opened, closed
  const std::size_t position = static_cast<std::size_t>(id) - 1;
  if (items_()[position].enabled) clicked_(position);
  return true;
}

// Dispatches on the method name; each branch answers the invocation once, with either a value or
// an error.
void DbusMenu::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
  auto& self = *static_cast<DbusMenu*>(data);
  auto unknown = [&](gint32 id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "unknown menu item %d", id);
  };
  if (std::strcmp(method, "GetLayout") == 0) {
    gint32 parent = 0, depth = 0;
    GVariant* names = nullptr;
    // "@as" hands over a reference to the names variant, released once the strings are copied.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    auto wanted_names = strings_of(names);
    g_variant_unref(names);
    if (!self.known(parent)) return unknown(parent);
    // The revision is always 1, because the layout is built fresh on every call.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", 1u, self.layout(parent, depth, wanted_names)));
  } else if (std::strcmp(method, "GetGroupProperties") == 0) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    auto wanted_names = strings_of(names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gsize n = 0;
    // Reads the ids in place. Unknown ids are left out of the answer, not reported.
    const gint32* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
    for (gsize i = 0; i < n; ++i)
      if (self.known(list[i]))
        g_variant_builder_add(&out, "(i@a{sv})", list[i], self.properties(list[i], wanted_names));
    g_variant_unref(ids);
    g_variant_unref(names);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (std::strcmp(method, "GetProperty") == 0) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    if (!self.known(id)) return unknown(id);
    // Asks properties() for the one name and then picks it out. The floating dictionary is sunk
    // and unreffed, so it is freed while the value taken from it is kept.
    GVariant* props = self.properties(id, {name});
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    g_variant_unref(g_variant_ref_sink(props));
    // A known id without that property, such as "label" on the root, gets an error.
    if (!value) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s", name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (std::strcmp(method, "Event") == 0) {
    gint32 id = 0;
    const gchar* what = nullptr;
    // Passing nullptr skips the data and the timestamp.
    g_variant_get(parameters, "(i&svu)", &id, &what, nullptr, nullptr);
    // Answered first: the click may end the program.
    std::string event = what;
    if (!self.known(id)) return unknown(id);
    // Replying consumes the invocation and, with it, the parameters that what points into; the
    // copy made above keeps the text alive for the call below.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self.event(id, event.c_str());
  } else if (std::strcmp(method, "EventGroup") == 0) {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::pair<gint32, std::string>> todo;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* what = nullptr;
    // Unknown ids go to idErrors. Known ones are kept and acted on only after the reply, in the
    // order they arrived.
    while (g_variant_iter_next(events, "(i&svu)", &id, &what, nullptr, nullptr)) {
      if (self.known(id))
        todo.emplace_back(id, what);
      else
        g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (auto& [item, kind] : todo) self.event(item, kind.c_str());
  } else if (std::strcmp(method, "AboutToShow") == 0) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!self.known(id)) return unknown(id);
    // needUpdate is always false, since items_ is read again on every call and so nothing needs a
    // refresh before the menu is shown.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    GVariantBuilder updates, errors;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize n = 0;
    const gint32* list =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
    // For the same reason updatesNeeded stays empty; only unknown ids are listed.
    for (gsize i = 0; i < n; ++i)
      if (!self.known(list[i])) g_variant_builder_add(&errors, "i", list[i]);
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

// Fixed values for the four read-only properties; IconThemePath is an empty list.
GVariant* DbusMenu::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* property, GError**, gpointer) {
  if (std::strcmp(property, "Version") == 0) return g_variant_new_uint32(3);
  if (std::strcmp(property, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (std::strcmp(property, "Status") == 0) return g_variant_new_string("normal");
  if (std::strcmp(property, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

}  // namespace umbra
