/*
 * Checks the run-time authority built from the real catalogue and the main capability. The first
 * test checks what the authority holds: the catalogue, the grant table and otherwise empty tables.
 * The parameterised table then sends command names from a window label and page URL through
 * resolve. Each resulting Decision is reduced to a string by outcome, so one expected text covers
 * refusals, app commands, channel data and plugin calls with their grant counts.
 */
#include "context/permissions/build_command_authority.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "context/config/nalvio_config.h"
#include "context/permissions/nalvio_permission_catalogue.h"

namespace nalvio::context {
namespace {

using umbra::CallSite;
using umbra::Origin;

// A function-local static, so the catalogue is expanded once and shared by every test here.
// value() is taken without a check, so all tests assume the build succeeds.
const umbra::CommandAuthority& authority() {
  static const umbra::CommandAuthority built =
      build_command_authority(build_permission_catalogue()).value();
  return built;
}

TEST(BuildCommandAuthority, HoldsCatalogueAndGrantsOnly) {
  const auto& a = authority();
  EXPECT_EQ(a.catalogue(), build_permission_catalogue());
  // There are 101 distinct command names. is_maximized has two entries because core:default
  // reaches it through the window default set and core:window:allow-is-maximized names it again,
  // and each reference adds its own entry.
  EXPECT_EQ(a.grants().size(), 101u);
  EXPECT_EQ(a.grants().at("plugin:window|is_maximized").size(), 2u);
  EXPECT_TRUE(a.denies().empty());
  EXPECT_TRUE(a.command_scopes().empty());
  EXPECT_TRUE(a.global_scopes().empty());
  EXPECT_FALSE(a.has_app_manifest());
}

// Tries Refused, then AppCommand, then ChannelData; anything else is read as PluginCall, and
// std::get throws if it is not. The "x" count exposes duplicate grant entries, e.g. "x2" for
// is_maximized.
std::string outcome(const umbra::Decision& d) {
  if (auto* r = std::get_if<umbra::Refused>(&d)) return r->message;
  if (auto* a = std::get_if<umbra::AppCommand>(&d)) return "app " + a->name;
  if (std::holds_alternative<umbra::ChannelData>(d)) return "channel data";
  const auto& p = std::get<umbra::PluginCall>(d);
  return "call " + p.facility + " " + p.command + " x" + std::to_string(p.grants.size());
}

// PrintTo lets gtest print a failing case as its command, window and page instead of raw bytes.
struct CheckCase {
  const char* name;
  const char* window;
  const char* page_url;
  const char* expected;
  friend void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name << " from " << c.window << " at " << c.page_url;
  }
};

class MainWindowCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(MainWindowCheck, Decides) {
  const CheckCase& c = GetParam();
  // The one label serves as both window and webview label, and the page URL is classified against
  // the application's origin.
  const CallSite site{c.window, c.window, umbra::classify_origin(c.page_url, app_origin())};
  EXPECT_EQ(outcome(authority().resolve(c.name, site)), c.expected) << c.name;
}

// The application's own origin, used as the page URL for local calls.
constexpr const char* kApp = "nalvio://localhost/";

// Granted commands succeed, carrying their entry counts. Refusals cover ungranted commands, a
// foreign origin, a host that only starts like the app host, another window label, a case change
// and malformed plugin names. A name without the plugin prefix is an app command only from a local
// page.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainWindowCheck,
    testing::Values(
        CheckCase{"plugin:window|minimize", "main", kApp, "call window minimize x1"},
        CheckCase{"plugin:window|is_maximized", "main", kApp, "call window is_maximized x2"},
        CheckCase{"plugin:process|restart", "main", kApp, "call process restart x1"},
        CheckCase{"plugin:updater|download_and_install", "main", kApp,
                  "call updater download_and_install x1"},
        CheckCase{"plugin:window|set_title", "main", kApp,
                  "Command plugin:window|set_title not allowed by ACL"},
        CheckCase{"plugin:process|exit", "main", kApp,
                  "Command plugin:process|exit not allowed by ACL"},
        CheckCase{"plugin:log|log", "main", kApp, "Command plugin:log|log not allowed by ACL"},
        CheckCase{"plugin:window|minimize", "main", "https://evil.example/",
                  "Command plugin:window|minimize not allowed by ACL"},
        CheckCase{"plugin:window|minimize", "main", "nalvio://localhost.evil.com/",
                  "Command plugin:window|minimize not allowed by ACL"},
        CheckCase{"plugin:window|minimize", "second", kApp,
                  "Command plugin:window|minimize not allowed by ACL"},
        CheckCase{"plugin:window|Minimize", "main", kApp,
                  "Command plugin:window|Minimize not allowed by ACL"},
        CheckCase{"plugin:core:window|close", "main", kApp,
                  "Command plugin:core:window|close not allowed by ACL"},
        CheckCase{"plugin:windowminimize", "main", kApp,
                  "Command plugin:windowminimize not allowed by ACL"},
        CheckCase{"minimize", "main", kApp, "app minimize"},
        CheckCase{"minimize", "main", "https://evil.example/",
                  "Command minimize not allowed by ACL"},
        CheckCase{"plugin:__umbra|fetch_channel_data", "main", kApp, "channel data"}));

}  // namespace
}  // namespace nalvio::context
