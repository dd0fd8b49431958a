#pragma once
// A menu exported over D-Bus as com.canonical.dbusmenu, the form in which a
// StatusNotifierItem host shows an item's menu and sends back the clicks.
// Items get the ids 1, 2, ... in order; 0 is the root.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "umbra/core/result.h"

namespace umbra {

struct DbusMenuItem {
  std::string label;
  bool enabled = true;
};

// The label as dbusmenu writes it: "_" marks a mnemonic there, so a plain
// one is doubled.
std::string dbusmenu_label(const std::string& text);

class DbusMenu {
 public:
  // items is asked on every call, so the menu read is the menu as it is now;
  // clicked gets the position of an enabled item. Both on the main thread.
  using Items = std::function<std::vector<DbusMenuItem>()>;
  using Clicked = std::function<void(std::size_t position)>;

  static Result<std::unique_ptr<DbusMenu>> export_at(GDBusConnection* bus, const char* path,
                                                     Items items, Clicked clicked);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

 private:
  DbusMenu(GDBusConnection* bus, Items items, Clicked clicked);
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError**, gpointer self);
  GVariant* layout(gint32 parent, gint32 depth, const std::vector<std::string>& names) const;
  GVariant* properties(gint32 id, const std::vector<std::string>& names) const;
  bool known(gint32 id) const;
  // Whether the event was for an item of this menu.
  bool event(gint32 id, const char* what);

  GDBusConnection* bus_;
  Items items_;
  Clicked clicked_;
  guint registration_ = 0;
};

}  // namespace umbra
