/*
 * Tests base directory resolution against fake environments, plus parsing of user-dirs text.
 */
#include "umbra/facilities/builtin/base_directory.h"

#include <gtest/gtest.h>

namespace umbra {
namespace {

// Variables are captured by value, so the returned environment outlives the map. Every case shares
// the same identifier and executable_dir.
DirectoryEnvironment env(std::map<std::string, std::string> vars) {
  DirectoryEnvironment e;
  e.env = [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  e.identifier = "com.example.app";
  e.executable_dir = "/opt/app";
  return e;
}

TEST(BaseDirectory, FollowsXdgVariablesAndFallsBackUnderHome) {
  auto defaults = env({{"HOME", "/home/u"}});
  // The relative XDG_CACHE_HOME must be ignored, so AppCache falls back to
  // "/home/u/.cache/com.example.app".
  auto set = env({{"HOME", "/home/u"},
                  {"XDG_CONFIG_HOME", "/cfg"},
                  {"XDG_DATA_HOME", "/data"},
                  {"XDG_CACHE_HOME", "relative/ignored"},
                  {"XDG_RUNTIME_DIR", "/run/user/1"}});
  struct Case {
    BaseDirectory dir;
    // Holds a reference, which is valid because defaults and set outlive the cases vector.
    const DirectoryEnvironment& e;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {BaseDirectory::Home, defaults, "/home/u"},
      {BaseDirectory::Config, defaults, "/home/u/.config"},
      {BaseDirectory::Data, defaults, "/home/u/.local/share"},
      {BaseDirectory::Cache, defaults, "/home/u/.cache"},
      {BaseDirectory::AppConfig, defaults, "/home/u/.config/com.example.app"},
      {BaseDirectory::AppLog, defaults, "/home/u/.local/share/com.example.app/logs"},
      {BaseDirectory::Config, set, "/cfg"},
      {BaseDirectory::AppData, set, "/data/com.example.app"},
      {BaseDirectory::AppCache, set, "/home/u/.cache/com.example.app"},
      {BaseDirectory::Runtime, set, "/run/user/1"},
      {BaseDirectory::Temp, defaults, "/tmp"},
      {BaseDirectory::Resource, defaults, "/opt/app"},
  };
  for (const auto& c : cases) {
    auto got = base_directory(c.dir, c.e);
    ASSERT_TRUE(got) << static_cast<int>(c.dir);
    EXPECT_EQ(*got, c.expected) << static_cast<int>(c.dir);
  }
}

TEST(BaseDirectory, UndefinedDirectoriesAreUnknown) {
  // Without HOME, even the home-derived directories are undefined.
  auto none = env({});
  for (BaseDirectory d : {BaseDirectory::Home, BaseDirectory::Config, BaseDirectory::Runtime,
                          BaseDirectory::Download}) {
    auto got = base_directory(d, none);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "unknown path");
  }
}

TEST(BaseDirectory, UserDirsFileGivesTheSpecialFolders) {
  // Expected parse: Download becomes "/home/u/Descargas" and the trailing slash on Music is
  // normalized away. The relative Videos entry and "$HOMEx" are dropped, and "broken line" lacks
  // '=', so it is skipped.
  auto dirs = parse_user_dirs(
      "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n  XDG_MUSIC_DIR=\"/srv/music/\"\n"
      "XDG_VIDEOS_DIR=\"videos\"\nXDG_DESKTOP_DIR=\"$HOMEx\"\nbroken line\n",
      "/home/u");
  auto e = env({{"HOME", "/home/u"}});
  e.user_dirs = dirs;
  EXPECT_EQ(*base_directory(BaseDirectory::Download, e), "/home/u/Descargas");
  EXPECT_EQ(*base_directory(BaseDirectory::Audio, e), "/srv/music");
  EXPECT_FALSE(base_directory(BaseDirectory::Video, e));    // relative: ignored
  EXPECT_FALSE(base_directory(BaseDirectory::Desktop, e));  // not $HOME/...
}

}  // namespace
}  // namespace umbra
