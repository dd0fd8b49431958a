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

}  // namespace umbra
