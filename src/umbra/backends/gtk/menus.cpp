/*
 * Builds GTK menu items and menus and keeps them in GtkState by id, reporting each activation of
 * an item to the sink as a MenuEvent carrying the item's spec id. Items are made first and then
 * gathered into menus by id, and an item can sit in one menu at a time. The state holds its own
 * reference to each item and menu widget, so a menu can be destroyed while its items stay usable;
 * release_all_menus frees menus before items.
 */
#include "umbra/backends/gtk/menus.h"

#include <sstream>

namespace umbra {
namespace {

void tell_chosen(MenuItemEntry& item) {
  MenuEvent event{item.id};
  notify_sink(*item.state, [&](BackendSink& sink) { sink.on_menu_event(event); });
}

void on_activate(GtkMenuItem*, gpointer data) { tell_chosen(*static_cast<MenuItemEntry*>(data)); }

// "CmdOrCtrl+Shift+Q" and the like, for display beside the item's text.
bool parse_accelerator(const std::string& text, guint& key, GdkModifierType& mods) {
  // Every token but the last must name a modifier, case-insensitively; the last is the key.
  // "CmdOrCtrl+Shift+Q" gives Control|Shift with the keyval of 'q', and an unknown modifier or key
  // name fails.
  std::stringstream parts(text);
  std::string part;
  std::vector<std::string> tokens;
  while (std::getline(parts, part, '+')) tokens.push_back(part);
  if (tokens.empty() || tokens.back().empty()) return false;
  int m = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    std::string t = tokens[i];
    for (auto& c : t) c = static_cast<char>(g_ascii_tolower(c));
    // Every command spelling maps to Control.
    if (t == "ctrl" || t == "control" || t == "cmdorctrl" || t == "cmdorcontrol" ||
        t == "commandorcontrol" || t == "commandorctrl" || t == "cmd" || t == "command")
      m |= GDK_CONTROL_MASK;
    else if (t == "shift")
      m |= GDK_SHIFT_MASK;
    else if (t == "alt" || t == "option")
      m |= GDK_MOD1_MASK;
    else if (t == "super" || t == "meta")
      m |= GDK_SUPER_MASK;
    else
      return false;
  }
  const std::string& k = tokens.back();
  // A single character is lowercased and converted from Unicode; a longer token such as F5 is
  // looked up as a keyval name.
  key = k.size() == 1 ? gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(k[0])))
                      : gdk_keyval_from_name(k.c_str());
  if (key == GDK_KEY_VoidSymbol || key == 0) return false;
  mods = GdkModifierType(m);
  return true;
}

}  // namespace

// A bad accelerator fails before any widget is made; the accelerator is only drawn on the item's
// label, not bound to a key.
Result<MenuItemId> make_menu_item(GtkState& state, const MenuItemSpec& spec) {
  guint key = 0;
  GdkModifierType mods{};
  if (spec.accelerator && !parse_accelerator(*spec.accelerator, key, mods))
    return make_error("invalid accelerator: " + *spec.accelerator);
  auto entry = std::make_unique<MenuItemEntry>();
  entry->state = &state;
  entry->id = spec.id;
  entry->text = spec.text;
  entry->enabled = spec.enabled;
  // ref_sink takes over the floating reference, so the entry owns one reference that
  // release_menu_item drops.
  entry->widget = GTK_WIDGET(g_object_ref_sink(gtk_menu_item_new_with_label(spec.text.c_str())));
  gtk_widget_set_sensitive(entry->widget, spec.enabled);
  if (spec.accelerator)
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(entry->widget)); GTK_IS_ACCEL_LABEL(label))
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  // The handler's data is the entry itself, so release_menu_item disconnects it before freeing the
  // entry.
  g_signal_connect(entry->widget, "activate", G_CALLBACK(on_activate), entry.get());
  gtk_widget_show(entry->widget);
  MenuItemId id = state.next_id++;
  state.menu_items.emplace(id, std::move(entry));
  return id;
}

// Every check runs before the menu widget exists, so a failed call leaves nothing behind.
Result<MenuId> make_menu(GtkState& state, const std::vector<MenuItemId>& items) {
  for (MenuItemId item : items) {
    auto it = state.menu_items.find(item);
    if (it == state.menu_items.end()) return make_error("menu item not found");
    // A widget has one parent: an item already in a menu cannot join another.
    if (gtk_widget_get_parent(it->second->widget))
      return make_error("menu item already belongs to a menu");
  }
  // The parent check above cannot catch an id listed twice, since none of the items is in a menu
  // yet.
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t j = i + 1; j < items.size(); ++j)
      if (items[i] == items[j]) return make_error("menu item listed twice");
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  for (MenuItemId item : items)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), state.menu_items[item]->widget);
  MenuId id = state.next_id++;
  state.menus.emplace(id, MenuEntry{menu, items});
  return id;
}

void release_menu(GtkState& state, MenuId menu) {
  auto it = state.menus.find(menu);
  if (it == state.menus.end()) return;
  GtkWidget* widget = it->second.menu;
  // Take the items out first: destroying a menu destroys its children, and
  // the items stay usable until they are released themselves.
  for (MenuItemId item : it->second.items) {
    auto found = state.menu_items.find(item);
    // An item already moved elsewhere or released is skipped; only children of this menu are
    // removed.
    if (found != state.menu_items.end() && gtk_widget_get_parent(found->second->widget) == widget)
      gtk_container_remove(GTK_CONTAINER(widget), found->second->widget);
  }
  state.menus.erase(it);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

void release_menu_item(GtkState& state, MenuItemId item) {
  auto it = state.menu_items.find(item);
  if (it == state.menu_items.end()) return;
  GtkWidget* widget = it->second->widget;
  g_signal_handlers_disconnect_by_data(widget, it->second.get());
  if (GtkWidget* parent = gtk_widget_get_parent(widget))
    gtk_container_remove(GTK_CONTAINER(parent), widget);
  // Dropping the id from every menu's list keeps a later release_menu from looking for it.
  for (auto& [id, menu] : state.menus) std::erase(menu.items, item);
  state.menu_items.erase(it);
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

// Menus go first, so each item is taken out of its menu before the items are released.
void release_all_menus(GtkState& state) {
  while (!state.menus.empty()) release_menu(state, state.menus.begin()->first);
  while (!state.menu_items.empty()) release_menu_item(state, state.menu_items.begin()->first);
}

GtkMenu* menu_widget(GtkState& state, MenuId menu) {
  auto it = state.menus.find(menu);
  return it == state.menus.end() ? nullptr : GTK_MENU(it->second.menu);
}

std::vector<MenuItemId> menu_items(GtkState& state, MenuId menu) {
  auto it = state.menus.find(menu);
  return it == state.menus.end() ? std::vector<MenuItemId>{} : it->second.items;
}

void activate_menu_item(GtkState& state, MenuItemId item) {
  auto it = state.menu_items.find(item);
  // A disabled item reports nothing.
  if (it != state.menu_items.end() && it->second->enabled) tell_chosen(*it->second);
}

void popup_menu_at_pointer(GtkState& state, MenuId menu, const GdkEvent* trigger) {
  GtkMenu* widget = menu_widget(state, menu);
  if (!widget) return;
  // show_all makes every item inside visible before the popup.
  gtk_widget_show_all(GTK_WIDGET(widget));
  if (trigger) return gtk_menu_popup_at_pointer(widget, trigger);
  // Asked for over the bus, with no input event to place it by: at the
  // pointer's position on the screen.
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* root = gdk_get_default_root_window();
  if (!display || !root) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkRectangle at{0, 0, 1, 1};
  gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
  // A 1x1 rectangle at the pointer with both gravities north-west puts the menu's top-left corner
  // at the pointer.
  gtk_menu_popup_at_rect(widget, root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
}

}  // namespace umbra
