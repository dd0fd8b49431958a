/*
 * Tests CommandAuthority::resolve against one fixture table. Each CheckCase names a command and a
 * call site and expects the text that outcome() renders, so refusal messages, the facility/command
 * split and the count of kept entries are all compared as strings. Further tests check that a kept
 * remote entry carries its scope key, that an app manifest puts the application's own commands
 * under the grant table, and that move construction and assignment keep the tables.
 */
#include "umbra/acl/command_authority.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace umbra {
namespace {

// The fixture patterns are fixed and well-formed, so the Result is unwrapped directly.
LabelPattern pattern(const char* text) { return LabelPattern::compile(text).value(); }

CommandGrant local_grant(const char* window, std::vector<LabelPattern> webviews = {}) {
  // The braces follow CommandGrant's field order (windows, web views, origin, scope); local
  // entries carry no scope key.
  return {{pattern(window)}, std::move(webviews), LocalOrigin{}, std::nullopt};
}

// A small authority that exercises every rule: a plain grant, a wildcard
// window, a web-view-only grant, a remote grant, a deny that overrides a grant.
CommandAuthority fixture_authority(bool has_app_manifest = false) {
  GrantTable grants;
  grants["plugin:window|minimize"] = {local_grant("main")};
  grants["plugin:window|title"] = {local_grant("tool-*")};
  // This entry's window pattern "none" fits no test window, so only its web-view pattern "panel"
  // can grant it.
  grants["plugin:window|show"] = {local_grant("none", {pattern("panel")})};
  grants["plugin:window|center"] = {
      {{pattern("main")}, {}, RemoteOrigin{pattern("https://docs.example.com/*")}, 7}};
  grants["plugin:window|close"] = {local_grant("main")};
  // Granted, but the name has no "|", so resolve still refuses it.
  grants["plugin:nobar"] = {local_grant("main")};
  // This grant matters only with an app manifest; without one, local app commands are not checked.
  grants["own_command"] = {local_grant("main")};
  DenyTable denies;
  // This deny overrides the grant above for the same name.
  denies["plugin:window|close"] = {local_grant("main")};
  // The grant table ends up with seven names, which MoveKeepsTheTables counts.
  return CommandAuthority({}, std::move(grants), std::move(denies), {}, {}, has_app_manifest);
}

// A local page whose window and web view are both "main" fits every local_grant("main") entry.
const CallSite kMainLocal{"main", "main", Origin::local()};

// Renders each alternative as text; a PluginCall shows facility, command and count of kept
// entries, e.g. "plugin: window minimize x1".
std::string outcome(const Decision& d) {
  if (auto* r = std::get_if<Refused>(&d)) return "refused: " + r->message;
  if (auto* a = std::get_if<AppCommand>(&d)) return "app: " + a->name;
  if (std::holds_alternative<ChannelData>(d)) return "channel";
  const auto& p = std::get<PluginCall>(d);
  return "plugin: " + p.facility + " " + p.command + " x" + std::to_string(p.grants.size());
}

struct CheckCase {
  const char* what;
  const char* name;
  CallSite site;
  const char* expected;
  // gtest names each failing case by its what text.
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }
};

class AuthorityCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(AuthorityCheck, Decides) {
  const CheckCase& c = GetParam();
  // Each case gets a fresh authority built from the same fixture.
  const CommandAuthority authority = fixture_authority();
  EXPECT_EQ(outcome(authority.resolve(c.name, c.site)), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorityCheck,
    testing::Values(
        CheckCase{"granted", "plugin:window|minimize", kMainLocal, "plugin: window minimize x1"},
        CheckCase{"no grant", "plugin:window|maximize", kMainLocal,
                  "refused: Command plugin:window|maximize not allowed by ACL"},
        CheckCase{"deny wins over grant", "plugin:window|close", kMainLocal,
                  "refused: Command plugin:window|close not allowed by ACL"},
        CheckCase{"other window",
                  "plugin:window|minimize",
                  {"second", "second", Origin::local()},
                  "refused: Command plugin:window|minimize not allowed by ACL"},
        CheckCase{"remote page, local grant",
                  "plugin:window|minimize",
                  {"main", "main", Origin::remote("https://evil.com/")},
                  "refused: Command plugin:window|minimize not allowed by ACL"},
        CheckCase{"wildcard window",
                  "plugin:window|title",
                  {"tool-3", "x", Origin::local()},
                  "plugin: window title x1"},
        CheckCase{"web-view pattern alone suffices",
                  "plugin:window|show",
                  {"main", "panel", Origin::local()},
                  "plugin: window show x1"},
        CheckCase{"remote grant, matching URL",
                  "plugin:window|center",
                  {"main", "main", Origin::remote("https://docs.example.com/a")},
                  "plugin: window center x1"},
        CheckCase{"remote grant, local page", "plugin:window|center", kMainLocal,
                  "refused: Command plugin:window|center not allowed by ACL"},
        CheckCase{"remote grant, other URL",
                  "plugin:window|center",
                  {"main", "main", Origin::remote("https://docs.example.com.evil/")},
                  "refused: Command plugin:window|center not allowed by ACL"},
        CheckCase{"case differs", "plugin:window|Minimize", kMainLocal,
                  "refused: Command plugin:window|Minimize not allowed by ACL"},
        CheckCase{"prefix without bar", "plugin:nobar", kMainLocal,
                  "refused: Command plugin:nobar not allowed by ACL"},
        CheckCase{"split at first bar", "plugin:a|b|c", kMainLocal,
                  "refused: Command plugin:a|b|c not allowed by ACL"},
        CheckCase{"app command, local: unchecked", "whatever", kMainLocal, "app: whatever"},
        CheckCase{"app command, remote: checked",
                  "whatever",
                  {"main", "main", Origin::remote("https://evil.com/")},
                  "refused: Command whatever not allowed by ACL"},
        CheckCase{"channel data, unchecked",
                  "plugin:__umbra|fetch_channel_data",
                  {"other", "other", Origin::remote("https://evil.com/")},
                  "channel"},
        CheckCase{"empty name", "", kMainLocal, "app: "}));

TEST(CommandAuthority, KeptEntriesCarryTheirScope) {
  const CommandAuthority authority = fixture_authority();
  const auto d = authority.resolve("plugin:window|center",
                                   {"main", "main", Origin::remote("https://docs.example.com/")});
  ASSERT_TRUE(std::holds_alternative<PluginCall>(d));
  EXPECT_EQ(std::get<PluginCall>(d).grants.at(0).scope, std::optional<std::uint64_t>(7));
}

TEST(CommandAuthority, ChecksOwnCommandsWhenTheAppDeclaresThem) {
  // With a manifest, local app commands go through the grant table: "own_command" has a "main"
  // entry and "other_command" has none.
  const CommandAuthority authority = fixture_authority(/*has_app_manifest=*/true);
  EXPECT_EQ(outcome(authority.resolve("own_command", kMainLocal)), "app: own_command");
  EXPECT_EQ(outcome(authority.resolve("other_command", kMainLocal)),
            "refused: Command other_command not allowed by ACL");
}

TEST(CommandAuthority, MoveKeepsTheTables) {
  CommandAuthority moved = fixture_authority();
  CommandAuthority target(std::move(moved));
  EXPECT_EQ(outcome(target.resolve("plugin:window|minimize", kMainLocal)),
            "plugin: window minimize x1");
  // This authority starts with empty tables; after move assignment it holds all seven fixture
  // grant names.
  CommandAuthority assigned({}, {}, {}, {}, {}, false);
  assigned = std::move(target);
  EXPECT_EQ(assigned.grants().size(), 7u);
}

}  // namespace
}  // namespace umbra
