/*
 * Checks folder resolution with a fake environment built from a map. The cases cover absolute and
 * relative variables, the defaults under home, a missing home, and Runtime's lack of a default.
 */
#include "umbra/platform/user_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace umbra::platform {
namespace {

EnvironmentLookup environment(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    // An empty value counts as unset, as if the variable were missing.
    if (it == vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

TEST(UserFolders, TakeAnAbsoluteVariableOrTheDefaultUnderHome) {
  struct Case {
    UserFolder folder;
    std::map<std::string, std::string> vars;
    std::optional<std::string> home;
    std::optional<std::string> want;
  } cases[] = {
      {UserFolder::Data, {{"XDG_DATA_HOME", "/d"}}, "/h", "/d"},
      {UserFolder::Data, {}, "/h", "/h/.local/share"},
      {UserFolder::Cache, {{"XDG_CACHE_HOME", "relative"}}, "/h", "/h/.cache"},
      {UserFolder::Config, {}, "/h", "/h/.config"},
      {UserFolder::Executables, {}, "/h", "/h/.local/bin"},
      {UserFolder::Cache, {{"XDG_CACHE_HOME", "/c"}}, std::nullopt, "/c"},
      {UserFolder::Cache, {}, std::nullopt, std::nullopt},
      {UserFolder::Runtime, {{"XDG_RUNTIME_DIR", "/run/user/1"}}, "/h", "/run/user/1"},
      {UserFolder::Runtime, {}, "/h", std::nullopt},  // no default
  };
  // Among the cases, a relative value falls back to the default under home, and with no home only
  // an absolute variable gives a folder.
  for (const Case& c : cases) EXPECT_EQ(user_folder(c.folder, environment(c.vars), c.home), c.want);
}

TEST(UserFolders, HomeAndTemporaryFolder) {
  EXPECT_EQ(home_from_environment(environment({{"HOME", "/home/u"}})), "/home/u");
  // A relative HOME is refused, just as relative XDG variables are.
  EXPECT_EQ(home_from_environment(environment({{"HOME", "home/u"}})), std::nullopt);
  EXPECT_EQ(user_temp_folder(environment({{"TMPDIR", "/var/tmp"}})), "/var/tmp");
  EXPECT_EQ(user_temp_folder(environment({})), "/tmp");
}

}  // namespace
}  // namespace umbra::platform
