/*
 * Tests where the storage folders are found and how they are made, each test in a fresh folder
 * under /tmp. The Storage fixture gives storage_paths a fake environment read from its vars map
 * and user_home field. Each case sets those two and calls prepare, which finds the folders and
 * then makes them for a given uid.
 */
#include "umbra/app/storage_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace umbra {
namespace {

using ::testing::HasSubstr;

constexpr const char* kId = "app.umbra.storage-test";

mode_t mode_of(const std::string& path) {
  struct stat st {};
  // Keeps only the permission bits and gives 0 when the path does not exist, so a missing folder
  // fails a 0700 check.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Storage : public ::testing::Test {
 protected:
  std::string root;
  std::map<std::string, std::string> vars;
  std::optional<std::string> user_home;

  void SetUp() override {
    // mkdtemp fills in the X's and creates the folder, so each test gets its own root.
    char dir[] = "/tmp/umbra-storage-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    root = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  // Finds the folders, then makes them as the web view's backend does.
  Result<StoragePaths> prepare(uid_t uid = ::geteuid()) {
    auto paths = storage_paths(kId, env());
    // A lookup failure is returned unchanged. Otherwise the folders are made for uid, which a case
    // may set to another user's id.
    if (!paths) return paths;
    if (auto made = make_storage_folders(*paths, uid); !made) return made.error();
    return paths;
  }

  StorageEnvironment env() {
    StorageEnvironment e;
    // An unset name gives nullptr, as the C getenv does.
    e.getenv = [this](const char* name) -> const char* {
      auto it = vars.find(name);
      return it == vars.end() ? nullptr : it->second.c_str();
    };
    e.user_home = [this] { return user_home; };
    return e;
  }
};

// Every case sets user_home to "@/db", so the user database decides only when HOME is unset or
// relative.
TEST_F(Storage, FoldersComeFromXdgThenHomeThenTheUserDatabase) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;  // "@" stands for the test's folder
    std::optional<std::string> user_home;
    const char* data;  // expected, under the test's folder
    const char* cache;
  } cases[] = {
      {"XDG folders",
       {{"XDG_DATA_HOME", "@/d"}, {"XDG_CACHE_HOME", "@/c"}, {"HOME", "@/h"}},
       "@/db",
       "/d",
       "/c"},
      {"HOME", {{"HOME", "@/h"}}, "@/db", "/h/.local/share", "/h/.cache"},
      {"relative XDG folders do not count",
       {{"XDG_DATA_HOME", "d"}, {"XDG_CACHE_HOME", ""}, {"HOME", "@/h"}},
       "@/db",
       "/h/.local/share",
       "/h/.cache"},
      {"HOME unset: the user database", {}, "@/db", "/db/.local/share", "/db/.cache"},
      {"HOME relative: the user database",
       {{"HOME", "h"}},
       "@/db",
       "/db/.local/share",
       "/db/.cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the leading '@' with root: "@/h" becomes root + "/h".
    auto at = [&](std::string s) { return s.replace(0, 1, root); };
    vars.clear();
    for (const auto& [k, v] : c.vars) vars[k] = v.starts_with("@") ? at(v) : v;
    user_home = c.user_home ? std::optional(at(*c.user_home)) : std::nullopt;
    auto paths = prepare();
    ASSERT_TRUE(paths) << paths.error().message;
    EXPECT_EQ(paths->data_dir, root + c.data + "/" + kId);
    EXPECT_EQ(paths->cache_dir, root + c.cache + "/" + kId);
    // Made private, parents included.
    EXPECT_EQ(mode_of(paths->data_dir), 0700u);
    EXPECT_EQ(mode_of(paths->cache_dir), 0700u);
    // The data folder's parent was made too and must also be private, for example root/d in the
    // XDG case.
    EXPECT_EQ(mode_of(paths->data_dir.substr(0, paths->data_dir.rfind('/'))), 0700u);
  }
}

TEST_F(Storage, AFolderThatIsNotTheUsersOwnIsRefusedWithItsNameAndTheReason) {
  const std::string data = root + "/d/" + kId;
  const std::string file = root + "/file";
  // A plain file given as XDG_DATA_HOME makes the data folder's parent something other than a
  // directory.
  std::ofstream(file) << "x";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string xdg_data;
    uid_t uid;
    std::string folder;  // named in the error
    const char* reason;
  } cases[] = {
      {"no home at all", [] {}, "", ::geteuid(), "", "no home folder"},
      {"made by another user", [&] { ::mkdir((root + "/d").c_str(), 0700); }, root + "/d",
       ::geteuid() + 1, data, "belongs to another user"},
      {"open for anyone to write",
       [&] {
         ::mkdir((root + "/d").c_str(), 0700);
         ::mkdir(data.c_str(), 0700);
         ::chmod(data.c_str(), 0777);
       },
       root + "/d", ::geteuid(), data, "writable by other users"},
      {"the data folder is a file", [] {}, file, ::geteuid(), file + "/" + kId, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without root/d, so a folder planted by one case does not reach the next.
    std::system(("rm -rf '" + root + "/d'").c_str());
    c.plant();
    vars.clear();
    // An empty xdg_data leaves every variable unset, and with user_home reset below there is no
    // home at all.
    if (!c.xdg_data.empty()) {
      vars["XDG_DATA_HOME"] = c.xdg_data;
      vars["XDG_CACHE_HOME"] = root + "/c";
    }
    user_home.reset();
    auto paths = prepare(c.uid);
    ASSERT_FALSE(paths);
    EXPECT_THAT(paths.error().message, HasSubstr(c.reason));
    // The folder is expected before ": " in the message. The no-home case names no folder.
    if (!c.folder.empty()) {
      EXPECT_THAT(paths.error().message, HasSubstr(c.folder + ": "));
    }
  }
}

TEST_F(Storage, AnOwnFolderThatOthersMayReadIsMadePrivate) {
  const std::string data = root + "/d/" + kId;
  ::mkdir((root + "/d").c_str(), 0755);
  ::mkdir(data.c_str(), 0755);
  ::chmod(data.c_str(), 0755);
  // HOME is unset, so this passes only because the XDG folders are enough on their own.
  vars = {{"XDG_DATA_HOME", root + "/d"}, {"XDG_CACHE_HOME", root + "/c"}};
  auto paths = prepare();
  ASSERT_TRUE(paths) << paths.error().message;
  // The folder was 0755 and readable by others; prepare narrows it to 0700 instead of refusing it.
  EXPECT_EQ(mode_of(data), 0700u);
}

}  // namespace
}  // namespace umbra
