#pragma once
#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {

Result<MenuItemId> make_menu_item(GtkState& state, const MenuItemSpec& spec);
Result<MenuId> make_menu(GtkState& state, const std::vector<MenuItemId>& items);
void release_menu_item(GtkState& state, MenuItemId item);
void release_menu(GtkState& state, MenuId menu);
void release_all_menus(GtkState& state);

// The menu's widget, or null once it is gone.
GtkMenu* menu_widget(GtkState& state, MenuId menu);

// The menu's items, in order; none once it is gone.
std::vector<MenuItemId> menu_items(GtkState& state, MenuId menu);

// What choosing the item in the menu does: the menu event, for an enabled item.
void activate_menu_item(GtkState& state, MenuItemId item);

// Opens the menu at the pointer; trigger is the event that asked for it, if any.
void popup_menu_at_pointer(GtkState& state, MenuId menu, const GdkEvent* trigger);

}  // namespace umbra
