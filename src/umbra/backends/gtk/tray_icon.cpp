/*
 * Creates, shows and releases notification-area icons kept in state.trays under their ids.
 * make_tray checks the picture and the menu, stores the entry and defers show_tray until after the
 * first page load. show_tray then asks for the session bus and registers a StatusNotifierItem when
 * it can; otherwise, or when the item reports it is not shown, it falls back to the XEmbed icon.
 * Only one entry at a time holds the StatusNotifierItem, marked by state.status_notifier_taken and
 * freed again in release_tray. Every callback captures the state and the id and looks the entry up
 * anew, since the entry may have been released before the callback runs.
 */
#include "umbra/backends/gtk/tray_icon.h"

#include <unistd.h>

#include <cstdio>

#include "umbra/backends/gtk/after_first_load.h"
#include "umbra/backends/gtk/menus.h"
#include "umbra/backends/gtk/session_bus.h"
#include "umbra/backends/gtk/x11_support.h"
#include "umbra/backends/gtk/xembed_icon.h"

namespace umbra {
namespace {

constexpr const char* kMenuPath = "/MenuBar";

TrayEntry* find(GtkState& state, TrayId id) {
  auto it = state.trays.find(id);
  return it == state.trays.end() ? nullptr : it->second.get();
}

// Neither a watcher nor an XEmbed tray takes the icon: said once.
void use_xembed(TrayEntry& t) {
  show_xembed_icon(t);
  // The XEmbed icon is put up either way so that it appears if a notification area comes later;
  // the message is printed only when no one owns the tray selection now, and at most once per
  // entry.
  if (t.told_unavailable || xembed_tray_present()) return;
  t.told_unavailable = true;
  std::fprintf(stderr,
               "umbra: tray icon unavailable: no StatusNotifierWatcher on the session bus and no "
               "XEmbed notification area\n");
}

// A click the host reports, at the pointer's position; the item's
// rectangle is not known to the item.
void click(GtkState& state, TrayId id, MouseButton button, int x, int y, bool opens_menu) {
  TrayEntry* t = find(state, id);
  if (!t) return;
  // Hosts report only a click, so it reaches the handler as a button release.
  TrayIconEvent event;
  event.id = t->spec_id;
  event.kind = TrayClick{button, MouseButtonState::Up};
  event.position = {double(x), double(y)};
  deliver_tray_event(*t, std::move(event));
  // The handler may have removed the icon or its menu.
  t = find(state, id);
  if (t && opens_menu && t->menu) popup_menu_at_pointer(state, *t->menu, nullptr);
}

std::vector<DbusMenuItem> menu_for_host(GtkState& state, TrayId id) {
  std::vector<DbusMenuItem> out;
  TrayEntry* t = find(state, id);
  if (!t || !t->menu) return out;
  // Items missing from state.menu_items are left out; each kept item gives its text and enabled
  // flag.
  for (MenuItemId item : menu_items(state, *t->menu)) {
    auto it = state.menu_items.find(item);
    if (it != state.menu_items.end()) out.push_back({it->second->text, it->second->enabled});
  }
  return out;
}

void choose_from_host(GtkState& state, TrayId id, std::size_t position) {
  TrayEntry* t = find(state, id);
  if (!t || !t->menu) return;
  auto items = menu_items(state, *t->menu);
  // The host's position indexes the list that menu_items returns; a position past its end does
  // nothing.
  if (position < items.size()) activate_menu_item(state, items[position]);
}

void use_status_notifier(GtkState& state, TrayEntry& t, GDBusConnection* bus) {
  // Set before anything is registered, so trays shown in the meantime go to XEmbed instead.
  state.status_notifier_taken = true;
  const TrayId id = t.id;
  StatusNotifierSpec spec;
  // The process id and the tray id keep the name apart from other processes and other trays; pid
  // 4242 with tray 7, for example, ends in -4242-7.
  spec.bus_name =
      "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(id);
  // An empty title falls back to the spec's id.
  spec.id = t.title.empty() ? t.spec_id : t.title;
  spec.title = t.title;
  spec.icon = t.picture;
  if (t.menu) {
    auto menu = DbusMenu::export_at(
        bus, kMenuPath, [&state, id] { return menu_for_host(state, id); },
        [&state, id](std::size_t position) { choose_from_host(state, id, position); });
    // If exporting the menu fails, the item is still registered, only without a menu path.
    if (menu) {
      t.item_menu = std::move(*menu);
      spec.menu_path = kMenuPath;
      spec.item_is_menu = t.menu_on_left_click;
    }
  }
  StatusNotifierItem::Events events;
  events.activate = [&state, id](int x, int y) {
    TrayEntry* e = find(state, id);
    // A left click opens the menu only when the tray asks for that; otherwise it is only reported.
    click(state, id, MouseButton::Left, x, y, e && e->menu_on_left_click);
  };
  events.secondary_activate = [&state, id](int x, int y) {
    click(state, id, MouseButton::Middle, x, y, false);
  };
  events.context_menu = [&state, id](int x, int y) {
    click(state, id, MouseButton::Right, x, y, true);
  };
  // Shown by the watcher's hosts, or by an XEmbed tray while there is no watcher.
  events.shown = [&state, id](bool shown) {
    TrayEntry* e = find(state, id);
    if (!e) return;
    if (shown)
      hide_xembed_icon(*e);
    else
      use_xembed(*e);
  };
  t.item = std::make_unique<StatusNotifierItem>(bus, std::move(spec), std::move(events));
}

void show_tray(GtkState& state, TrayId id) {
  TrayEntry* t = find(state, id);
  if (!t) return;
  // Another entry already holds the StatusNotifierItem, so this one goes straight to XEmbed
  // without asking for the bus.
  if (state.status_notifier_taken) {
    use_xembed(*t);
    return;
  }
  // Which host shows it is known once the bus has answered; nothing waits for that.
  with_session_bus(state, [&state, id](GDBusConnection* bus) {
    TrayEntry* e = find(state, id);
    if (!e) return;
    // The flag is checked again because another tray may have taken the item while the bus was
    // awaited; a null bus also falls back to XEmbed.
    if (bus && !state.status_notifier_taken)
      use_status_notifier(state, *e, bus);
    else
      use_xembed(*e);
  });
}

}  // namespace

Result<TrayId> make_tray(GtkState& state, const TraySpec& spec) {
  const Image& img = spec.icon;
  // Computed in 64 bits so that width times height times 4 cannot overflow; a 16 x 16 picture
  // needs 1024 bytes.
  const std::uint64_t expected = std::uint64_t(img.width) * img.height * 4;
  const bool has_picture = img.width > 0 && img.height > 0;
  // A 0 x 0 picture with no bytes is accepted and gives an icon without a picture; sizes above
  // G_MAXSHORT are refused.
  if ((has_picture && img.rgba.size() != expected) || (!has_picture && !img.rgba.empty()) ||
      img.width > G_MAXSHORT || img.height > G_MAXSHORT)
    return make_error("the tray icon's picture is not " + std::to_string(img.width) + " x " +
                      std::to_string(img.height) + " RGBA pixels");
  if (spec.menu && !menu_widget(state, *spec.menu)) return make_error("menu not found");

  auto entry = std::make_unique<TrayEntry>();
  TrayEntry& t = *entry;
  t.state = &state;
  t.id = state.next_id++;
  t.spec_id = spec.id;
  t.title = spec.title;
  t.picture = img;
  t.menu = spec.menu;
  t.menu_on_left_click = spec.menu_on_left_click;
  const TrayId id = t.id;
  // The entry lives on the heap, so its address stays fixed for the signal handlers that point at
  // it while the map changes.
  state.trays.emplace(id, std::move(entry));
  // Registering the item or embedding the icon takes the main thread while
  // the web view starts; the first page does not need it.
  after_first_load(state, [&state, id] { show_tray(state, id); });
  return id;
}

void release_tray(GtkState& state, TrayId tray) {
  auto it = state.trays.find(tray);
  if (it == state.trays.end()) return;
  TrayEntry& t = *it->second;
  // Only the entry that holds the item clears the flag, which lets a tray shown later register its
  // own.
  if (t.item) state.status_notifier_taken = false;
  t.item.reset();
  t.item_menu.reset();
  release_xembed_icon(t);
  state.trays.erase(it);
}

void release_all_trays(GtkState& state) {
  while (!state.trays.empty()) release_tray(state, state.trays.begin()->first);
}

}  // namespace umbra
