// Ties the catalogue to what is served: every command the page is granted is
// either a command of a facility the shell runs, or on the one list of
// commands the web application never calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"
#include "context/permissions/uncalled_commands.h"
#include "shell/facilities.h"
#include "umbra/acl/command_name.h"
#include "umbra/facilities/builtin/builtin_facilities.h"

namespace nalvio {
namespace {

// Facility name -> the commands it serves, for the facilities the shell runs.
std::map<std::string, std::set<std::string>, std::less<>> served_commands() {
  std::vector<std::unique_ptr<umbra::Facility>> all = umbra::make_builtin_facilities();
  all.push_back(umbra::make_channel_facility());
  all.push_back(make_single_instance(nullptr));
  all.push_back(make_updater());
  all.push_back(make_process());
  std::map<std::string, std::set<std::string>, std::less<>> out;
  for (const auto& f : all) {
    auto& names = out[std::string(f->name())];
    for (const umbra::Command& c : f->commands()) names.emplace(c.name);
  }
  return out;
}

TEST(ServedCommands, EveryGrantedCommandIsServedOrNeverCalled) {
  auto authority = context::build_command_authority(context::build_permission_catalogue());
  ASSERT_TRUE(authority) << authority.error().message;
  const auto served = served_commands();
  const std::set<std::string_view> uncalled(context::kUncalledCommands.begin(),
                                            context::kUncalledCommands.end());
  EXPECT_EQ(uncalled.size(), context::kUncalledCommands.size()) << "a name is listed twice";

  std::set<std::string_view> granted_uncalled;
  for (const auto& [name, grants] : authority->grants()) {
    const std::string_view rest = std::string_view(name).substr(umbra::kPluginPrefix.size());
    ASSERT_TRUE(name.starts_with(umbra::kPluginPrefix)) << name;
    const std::size_t bar = rest.find('|');
    ASSERT_NE(bar, std::string_view::npos) << name;
    auto facility = served.find(rest.substr(0, bar));
    const bool is_served =
        facility != served.end() && facility->second.contains(std::string(rest.substr(bar + 1)));
    if (uncalled.contains(name)) {
      EXPECT_FALSE(is_served) << name << " is served: take it off the list";
      granted_uncalled.insert(name);
    } else {
      EXPECT_TRUE(is_served) << name << " is granted but no facility serves it";
    }
  }
  for (std::string_view name : uncalled)
    EXPECT_TRUE(granted_uncalled.contains(name)) << name << " is listed but not granted";
}

}  // namespace
}  // namespace nalvio
