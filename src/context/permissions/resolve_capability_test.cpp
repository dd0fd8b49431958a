/*
 * Checks resolve_capability against the real catalogue and against small hand-built ones. It
 * covers the main capability's full grant table by name and per-facility count, the byte order of
 * the framework-version command, and what core:default alone brings. It also checks how deny
 * permissions, scoped permissions and remote URLs add entries, and each failure message. The
 * fixture's resolve keeps main_capability's window and origin settings and swaps in only the
 * permission list.
 */
#include "context/permissions/resolve_capability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "context/permissions/nalvio_permission_catalogue.h"

namespace nalvio::context {
namespace {

// The grant table the main window must end up with, by facility.
std::vector<std::string> expected_names() {
  // The map orders facilities alphabetically and the names are sorted afterwards, so the order
  // inside each list does not matter. Sorting lets the result be compared with the grant table's
  // iteration order.
  const std::map<std::string, std::vector<std::string>> by_facility{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "umbra_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "start_dragging",
        "theme",
        "title",
        "toggle_maximize"}},
  };
  std::vector<std::string> names;
  for (const auto& [facility, commands] : by_facility)
    for (const auto& command : commands) names.push_back("plugin:" + facility + "|" + command);
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::size_t> per_facility(const umbra::GrantTable& table) {
  std::map<std::string, std::size_t> counts;
  // substr(7) skips "plugin:". In "plugin:window|close" the '|' is at 13, which yields the 6
  // characters "window". Distinct names are counted, not entries.
  for (const auto& [name, entries] : table) ++counts[name.substr(7, name.find('|') - 7)];
  return counts;
}

class ResolveTest : public testing::Test {
 protected:
  const umbra::PermissionCatalogue catalogue = build_permission_catalogue();

  // A failed resolution is recorded with EXPECT rather than ASSERT, so the value is still taken.
  ResolvedGrants resolve(std::vector<std::string> permissions) {
    Capability capability = main_capability();
    capability.permissions = std::move(permissions);
    auto resolved = resolve_capability(catalogue, capability);
    EXPECT_TRUE(resolved) << resolved.error().message;
    return std::move(resolved).value();
  }
};

TEST_F(ResolveTest, MainCapabilityYieldsTheGrantTable) {
  auto resolved = resolve_capability(catalogue, main_capability());
  ASSERT_TRUE(resolved) << resolved.error().message;
  const umbra::GrantTable& grants = resolved->grants;

  std::vector<std::string> names;
  std::size_t entries = 0;
  for (const auto& [name, list] : grants) {
    names.push_back(name);
    entries += list.size();
    // facility_of strips "core:", so no granted name contains it.
    EXPECT_EQ(name.find("core:"), std::string::npos) << name;
  }
  EXPECT_EQ(names, expected_names());
  EXPECT_EQ(names.size(), 101u);
  // 102 entries for 101 names: only is_maximized has two, being reached both through the window
  // default set and through its explicit allow- permission.
  EXPECT_EQ(entries, 102u);
  EXPECT_TRUE(resolved->denies.empty());
  EXPECT_TRUE(resolved->command_scopes.empty());

  const auto main = umbra::LabelPattern::compile("main").value();
  // Every entry is the single local template: pattern "main", no webview patterns, no scope.
  const umbra::CommandGrant expected{{main}, {}, umbra::LocalOrigin{}, std::nullopt};
  for (const auto& [name, list] : grants) {
    const std::size_t count = name == "plugin:window|is_maximized" ? 2 : 1;
    EXPECT_EQ(list, std::vector<umbra::CommandGrant>(count, expected)) << name;
  }
  // window 32 is the 28 from its default set plus close, minimize, toggle_maximize and
  // start_dragging; is_maximized is already among the 28. With process 1 and updater 4 added to
  // core:default's 92, the total is 101.
  EXPECT_EQ(per_facility(grants), (std::map<std::string, std::size_t>{{"app", 8},
                                                                      {"event", 4},
                                                                      {"image", 5},
                                                                      {"menu", 22},
                                                                      {"path", 8},
                                                                      {"process", 1},
                                                                      {"resources", 1},
                                                                      {"tray", 12},
                                                                      {"updater", 4},
                                                                      {"webview", 4},
                                                                      {"window", 32}}));
}

// Byte order puts "supports_multiple_windows" before "umbra_version" before "version", so
// umbra_version sits between them.
TEST_F(ResolveTest, FrameworkVersionSortsAmongTheAppCommands) {
  const auto grants = resolve({"core:app:default"}).grants;
  auto it = grants.find("plugin:app|umbra_version");
  ASSERT_NE(it, grants.end());
  EXPECT_EQ(std::prev(it)->first, "plugin:app|supports_multiple_windows");
  EXPECT_EQ(std::next(it)->first, "plugin:app|version");
}

TEST_F(ResolveTest, CoreDefaultBringsTheNineBuiltInDefaultSets) {
  const auto grants = resolve({"core:default"}).grants;
  // 8+4+5+22+8+1+12+4+28 = 92. process and updater are absent because core's default set names
  // only core manifests.
  EXPECT_EQ(grants.size(), 92u);
  EXPECT_EQ(per_facility(grants), (std::map<std::string, std::size_t>{{"app", 8},
                                                                      {"event", 4},
                                                                      {"image", 5},
                                                                      {"menu", 22},
                                                                      {"path", 8},
                                                                      {"resources", 1},
                                                                      {"tray", 12},
                                                                      {"webview", 4},
                                                                      {"window", 28}}));
}

// Each default set grants every command once while the manifest holds allow- and deny- per
// command. For example, menu has 44 permissions and 22 granted names.
TEST_F(ResolveTest, SetsOfEventImageMenuAndPathNameEveryCommand) {
  for (const char* key : {"core:event", "core:image", "core:menu", "core:path"}) {
    const auto grants = resolve({std::string(key) + ":default"}).grants;
    EXPECT_EQ(grants.size() * 2, catalogue.at(key).permissions.size()) << key;
  }
}

// A deny- permission fills only the deny table under the same plugin name a grant would use.
TEST_F(ResolveTest, DenyPermissionsFillTheDenyTable) {
  const auto resolved = resolve({"process:deny-exit"});
  EXPECT_TRUE(resolved.grants.empty());
  ASSERT_EQ(resolved.denies.size(), 1u);
  EXPECT_EQ(resolved.denies.begin()->first, "plugin:process|exit");
}

// Naming the scoped permission twice adds two entries, each with its own scope key. The stored
// scope keeps the permission's allow value, and "fs" keeps its name as the facility.
TEST(ResolveCapability, ScopedPermissionGetsAScopeKey) {
  umbra::PermissionCatalogue catalogue;
  umbra::Permission scoped;
  scoped.identifier = "allow-read";
  scoped.allowed_commands = {"read"};
  scoped.scope_allow = std::vector<umbra::Json>{umbra::Json{{"path", "/tmp/*"}}};
  catalogue["fs"].permissions.emplace("allow-read", scoped);
  Capability capability = main_capability();
  capability.permissions = {"fs:allow-read", "fs:allow-read"};
  auto resolved = resolve_capability(catalogue, capability);
  ASSERT_TRUE(resolved) << resolved.error().message;
  const auto& entries = resolved->grants.at("plugin:fs|read");
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_TRUE(entries[0].scope && entries[1].scope);
  EXPECT_EQ(resolved->command_scopes.at(*entries[0].scope).allow, *scoped.scope_allow);
}

// One entry per template, local before remote, for a single reference.
TEST(ResolveCapability, RemoteUrlsAddOneEntryPerOriginKind) {
  umbra::PermissionCatalogue catalogue = build_permission_catalogue();
  Capability capability = main_capability();
  capability.remote_urls = {"https://docs.example.com/*"};
  capability.permissions = {"process:allow-restart"};
  auto resolved = resolve_capability(catalogue, capability);
  ASSERT_TRUE(resolved);
  const auto& entries = resolved->grants.at("plugin:process|restart");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<umbra::LocalOrigin>(entries[0].origin));
  EXPECT_TRUE(std::holds_alternative<umbra::RemoteOrigin>(entries[1].origin));
}

// loop:default names loop:other, which names loop:default again, forming a cycle through two sets.
TEST(ResolveCapability, FailsOnWhatTheCatalogueCannotResolve) {
  umbra::PermissionCatalogue catalogue = build_permission_catalogue();
  // A set that reaches itself through another.
  catalogue["loop"].default_set = umbra::PermissionSet{"default", "", {"loop:other"}};
  catalogue["loop"].permission_sets["other"] = umbra::PermissionSet{"other", "", {"loop:default"}};

  struct Case {
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
    const char* message;
  };
  // Cases: an unknown identifier, an unknown manifest key, a name with no colon, a cycle, and a
  // window pattern that fails to compile before any permission is expanded.
  const std::vector<Case> cases{
      {{"main"}, {"core:window:allow-fly"}, "unknown permission \"core:window:allow-fly\""},
      {{"main"}, {"core:log:default"}, "unknown permission manifest \"core:log\""},
      {{"main"}, {"default"}, "permission \"default\" names no manifest"},
      {{"main"}, {"loop:default"}, "permission set \"loop:default\" contains itself"},
      {{"main["}, {"core:default"}, "invalid label pattern \"main[\": unclosed character class"},
  };
  for (const Case& c : cases) {
    Capability capability = main_capability();
    capability.windows = c.windows;
    capability.permissions = c.permissions;
    auto resolved = resolve_capability(catalogue, capability);
    ASSERT_FALSE(resolved) << c.message;
    EXPECT_EQ(resolved.error().message, c.message);
  }
}

}  // namespace
}  // namespace nalvio::context
