/*
 * Checks the shape of the catalogue that build_permission_catalogue returns. It covers manifest
 * keys in byte order with their permission and default-member counts, and default members in
 * stored rather than sorted order. It also checks that every command has exactly one allow- and
 * one deny- permission named after it, and that identifiers iterate byte-wise. The fixture builds
 * a fresh catalogue for each test.
 */
#include "context/permissions/nalvio_permission_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nalvio::context {
namespace {

class CatalogueTest : public testing::Test {
 protected:
  const umbra::PermissionCatalogue catalogue = build_permission_catalogue();

  const umbra::Manifest& manifest(const std::string& key) { return catalogue.at(key); }
  // Collects identifiers in the map's iteration order, so positions in the result show how
  // identifiers sort.
  std::vector<std::string> identifiers(const std::string& key) {
    std::vector<std::string> ids;
    for (const auto& [id, permission] : manifest(key).permissions) ids.push_back(id);
    return ids;
  }
};

TEST_F(CatalogueTest, ManifestsInByteOrderWithTheirCounts) {
  struct Row {
    const char* key;
    std::size_t permissions;
    std::size_t default_members;
  };
  // Permission counts are even because each command has an allow- and a deny- permission. core has
  // none of its own, only a default set naming other manifests' sets. The counts sum to 340.
  const std::vector<Row> expected{
      {"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
      {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
      {"core:window", 156, 28}, {"log", 2, 1},         {"process", 4, 2},
      {"updater", 8, 4}};
  ASSERT_EQ(catalogue.size(), expected.size());
  std::size_t i = 0, total = 0;
  // Rows are matched by position, so this also checks the key order: "core" before "core:app", and
  // "core:window" before "log", "process" and "updater".
  for (const auto& [key, m] : catalogue) {
    const Row& row = expected[i++];
    EXPECT_EQ(key, row.key);
    EXPECT_EQ(m.permissions.size(), row.permissions) << key;
    ASSERT_TRUE(m.default_set) << key;
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), row.default_members) << key;
    EXPECT_TRUE(m.permission_sets.empty()) << key;
    EXPECT_FALSE(m.global_scope_schema) << key;
    total += m.permissions.size();
  }
  EXPECT_EQ(total, 340u);
}

// core's members are full names of other manifests' default sets, kept in stored order, not
// sorted.
TEST_F(CatalogueTest, CoreNamesTheNineBuiltInDefaultSetsInStoredOrder) {
  EXPECT_EQ(manifest("core").default_set->members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// Stored order is kept: "allow-version" comes before "allow-name", which sorting would reverse.
TEST_F(CatalogueTest, DefaultMembersKeepStoredOrder) {
  EXPECT_EQ(
      manifest("core:app").default_set->members,
      (std::vector<std::string>{"allow-version", "allow-name", "allow-umbra-version",
                                "allow-identifier", "allow-bundle-type", "allow-register-listener",
                                "allow-remove-listener", "allow-supports-multiple-windows"}));
  EXPECT_EQ(manifest("updater").default_set->members,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                      "allow-download-and-install"}));
}

TEST_F(CatalogueTest, EveryCommandHasExactlyItsAllowAndDenyPermission) {
  for (const auto& [key, m] : catalogue) {
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      const auto& named = allow ? p.allowed_commands : p.denied_commands;
      const auto& other = allow ? p.denied_commands : p.allowed_commands;
      ASSERT_EQ(named.size(), 1u) << id;
      EXPECT_TRUE(other.empty()) << id;
      // The identifier comes from the command with underscores turned into hyphens. For example,
      // "download_and_install" gives "allow-download-and-install", whose twin is
      // "deny-download-and-install".
      std::string suffix = named[0];
      for (char& c : suffix)
        if (c == '_') c = '-';
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + suffix);
      const std::string twin = (allow ? "deny-" : "allow-") + suffix;
      EXPECT_TRUE(m.permissions.contains(twin)) << key << " lacks " << twin;
      EXPECT_FALSE(p.version || p.description || p.scope_allow || p.scope_deny || p.platforms);
    }
    // Default members name permissions of their own manifest (core names full sets).
    if (key == "core") continue;
    for (const auto& member : m.default_set->members)
      EXPECT_TRUE(m.permissions.contains(member)) << key << ": " << member;
  }
}

TEST_F(CatalogueTest, IdentifiersSortByteWise) {
  const auto menu = identifiers("core:menu");
  auto pos = [&](const char* id) { return std::find(menu.begin(), menu.end(), id) - menu.begin(); };
  // A prefix sorts before its extensions, and '-' sorts before 's'. So "allow-set-as-window-menu"
  // precedes "allow-set-as-windows-menu-for-nsapp".
  EXPECT_LT(pos("allow-remove"), pos("allow-remove-at"));
  EXPECT_LT(pos("allow-set-as-window-menu"), pos("allow-set-as-windows-menu-for-nsapp"));
  for (const auto& [key, m] : catalogue) {
    // All allow- identifiers must come before any deny- one, since 'a' sorts before 'd'; seen_deny
    // flags an allow- that appears after a deny-.
    bool seen_deny = false;
    for (const auto& [id, p] : m.permissions) {
      if (id.starts_with("deny-"))
        seen_deny = true;
      else
        EXPECT_FALSE(seen_deny) << key << ": " << id << " after a deny-";
    }
  }
  const auto app = identifiers("core:app");
  auto app_pos = [&](const char* id) {
    return std::find(app.begin(), app.end(), id) - app.begin();
  };
  // 's' < 'u' < 'v' byte-wise, so umbra_version falls between supports-multiple-windows and
  // version.
  EXPECT_LT(app_pos("allow-supports-multiple-windows"), app_pos("allow-umbra-version"));
  EXPECT_LT(app_pos("allow-umbra-version"), app_pos("allow-version"));
}

// log is keyed without the "core:" prefix, so its commands come out as "plugin:log|...".
TEST_F(CatalogueTest, LogIsAPluginKey) {
  EXPECT_TRUE(catalogue.contains("log"));
  EXPECT_FALSE(catalogue.contains("core:log"));
  EXPECT_EQ(manifest("log").permissions.at("allow-log").allowed_commands,
            std::vector<std::string>{"log"});
}

}  // namespace
}  // namespace nalvio::context
