/*
 * Tests the runtime and cache folder choice against real folders under a fresh temporary root:
 * which $XDG_RUNTIME_DIR values are accepted, that the fallback is created private and refused
 * when wrong, how the cache folder falls back from variable to variable to the user database, and,
 * when run as root, that other accounts cannot plant anything first.
 */
#include "umbra/facilities/single_instance/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "umbra/facilities/single_instance/as_another_user.h"

namespace umbra {
namespace {

namespace fs = std::filesystem;

class RuntimeFolder : public ::testing::Test {
 protected:
  // mkdtemp makes a new 0700 folder for each test, so tests never see each other's fallbacks.
  void SetUp() override {
    std::string tmpl = test_support::temp_root() + "/umbra-rf-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    uid_ = ::geteuid();
  }
  void TearDown() override { fs::remove_all(root_); }

  // mkdir's mode is narrowed by the umask, so chmod afterwards sets exactly the mode asked for,
  // including group or other bits.
  std::string make_dir(const std::string& name, mode_t mode) {
    std::string p = root_ + "/" + name;
    EXPECT_EQ(::mkdir(p.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p;
  }
  // The same path user_runtime_folder builds for uid when root_ is the fallback root.
  std::string fallback(uid_t uid) const { return root_ + "/umbra-runtime-" + std::to_string(uid); }

  std::string root_;
  uid_t uid_ = 0;
};

TEST_F(RuntimeFolder, UsesAPrivateXdgRuntimeDir) {
  std::string xdg = make_dir("xdg", 0700);
  auto dir = user_runtime_folder(xdg.c_str(), uid_, root_);
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, xdg);
  // A usable XDG folder must leave the fallback root untouched.
  EXPECT_FALSE(fs::exists(fallback(uid_)));
}

TEST_F(RuntimeFolder, FallsBackWhenXdgRuntimeDirIsUnsuitable) {
  std::string open_dir = make_dir("open", 0755);
  std::string group_dir = make_dir("group", 0770);
  std::string private_dir = make_dir("private", 0700);
  std::string link = root_ + "/link";
  ASSERT_EQ(::symlink(private_dir.c_str(), link.c_str()), 0);
  std::string file = root_ + "/file";
  std::ofstream(file) << "x";
  struct Case {
    const char* name;
    const char* xdg;
  };
  // Each value fails absolute() or the private-folder check: wrong mode, not a directory, or a
  // link even to a private folder.
  const Case cases[] = {
      {"unset", nullptr},
      {"empty", ""},
      {"relative", "xdg"},
      {"missing", "/nonexistent/run"},
      {"world-readable", open_dir.c_str()},
      {"group-writable", group_dir.c_str()},
      {"symbolic link", link.c_str()},
      {"not a directory", file.c_str()},
  };
  for (const Case& c : cases) {
    auto dir = user_runtime_folder(c.xdg, uid_, root_);
    ASSERT_TRUE(dir) << c.name << ": " << dir.error().message;
    EXPECT_EQ(*dir, fallback(uid_)) << c.name;
    // lstat, not stat, so a link at the fallback path would show as a link instead of as its
    // target.
    struct stat st {};
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
    EXPECT_EQ(st.st_uid, uid_) << c.name;
  }
}

TEST_F(RuntimeFolder, XdgRuntimeDirOfAnotherUserIsNotUsed) {
  std::string xdg = make_dir("xdg", 0700);
  // Asked for another user, the folder made by this one is not private to it.
  uid_t other = uid_ + 1;
  EXPECT_FALSE(check_private_folder(xdg, other));
  auto dir = user_runtime_folder(xdg.c_str(), other, root_);
  // The fallback for that user does not exist yet and so is created by this
  // process: owned by the wrong user, it is refused as well.
  ASSERT_FALSE(dir);
  // The fallback is made by this process, so its owner is not other, and the error names the
  // ownership.
  EXPECT_NE(dir.error().message.find("owned by another user"), std::string::npos)
      << dir.error().message;
}

TEST_F(RuntimeFolder, RefusesAFallbackThatIsNotPrivate) {
  std::string p = fallback(uid_);
  ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
  // An existing fallback with the wrong mode makes the call fail with a "not private" error.
  ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  auto dir = user_runtime_folder(nullptr, uid_, root_);
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message.find("not private"), std::string::npos) << dir.error().message;

  // A planted link to a private folder is not followed.
  ASSERT_EQ(::rmdir(p.c_str()), 0);
  std::string elsewhere = make_dir("elsewhere", 0700);
  // The fallback path is now a link to a 0700 folder of this user; the call must still fail, with
  // "not a directory".
  ASSERT_EQ(::symlink(elsewhere.c_str(), p.c_str()), 0);
  dir = user_runtime_folder(nullptr, uid_, root_);
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message.find("not a directory"), std::string::npos) << dir.error().message;
}

TEST_F(RuntimeFolder, ReusesItsOwnFallback) {
  // The second call finds the folder the first created and accepts it, so repeated launches agree
  // on one path.
  auto first = user_runtime_folder(nullptr, uid_, root_);
  auto second = user_runtime_folder(nullptr, uid_, root_);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
}

TEST_F(RuntimeFolder, TheFallbackIsMadeInTheCacheFolderWithItsParent) {
  std::string home = make_dir("home", 0755);
  std::string cache = home + "/.cache";
  // Neither home/.cache nor the fallback exists yet; both are created by the call.
  auto dir = user_runtime_folder(nullptr, uid_, cache);
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, cache + "/umbra-runtime-" + std::to_string(uid_));
  EXPECT_TRUE(check_private_folder(*dir, uid_));
  EXPECT_TRUE(check_private_folder(cache, uid_));  // a cache folder made here is private too
}

TEST_F(RuntimeFolder, AFallbackThatCannotBeFoundMattersOnlyWhenItIsNeeded) {
  std::string xdg = make_dir("xdg", 0700);
  // The fallback root's error is carried along unused while the XDG folder is usable, and returned
  // unchanged once it is needed.
  Result<std::string> none = make_error("no home folder for user 7");
  auto dir = user_runtime_folder(xdg.c_str(), uid_, none);
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, xdg);
  dir = user_runtime_folder(nullptr, uid_, none);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message, "no home folder for user 7");
}

TEST(UserCacheFolder, ComesFromTheVariablesAndThenTheUserDatabase) {
  struct Case {
    const char* name;
    const char* xdg_cache_home;
    const char* home;
    std::optional<std::string> database_home;
    std::optional<std::string> expected;  // none: an error
  };
  // XDG_CACHE_HOME counts only when absolute and non-empty, HOME likewise, and otherwise the
  // database's home gets "/.cache" appended.
  const Case cases[] = {
      {"XDG_CACHE_HOME", "/c", "/h", "/db", "/c"},
      {"relative XDG_CACHE_HOME", "c", "/h", "/db", "/h/.cache"},
      {"empty XDG_CACHE_HOME", "", "/h", "/db", "/h/.cache"},
      {"HOME", nullptr, "/h", "/db", "/h/.cache"},
      {"HOME unset", nullptr, nullptr, "/db", "/db/.cache"},
      {"relative HOME", nullptr, "h", "/db", "/db/.cache"},
      {"empty HOME", nullptr, "", "/db", "/db/.cache"},
      {"no home anywhere", nullptr, nullptr, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uid_t asked = 0;
    // Records the uid the database was asked for, to check it is the one passed in.
    auto lookup = [&](uid_t uid) {
      asked = uid;
      return c.database_home;
    };
    auto got = user_cache_folder(c.xdg_cache_home, c.home, 4242, lookup);
    if (c.expected) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, *c.expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, "no home folder for user 4242");
    }
    // Whenever HOME is unusable the database must have been asked, with uid 4242; when HOME is
    // usable asked may stay 0.
    if (!c.home || c.home[0] != '/') {
      EXPECT_EQ(asked, 4242u);
    }
  }
}

TEST(UserCacheFolder, TheUserDatabaseGivesThisUsersHome) {
  auto home = home_from_user_database(::geteuid());
  ASSERT_TRUE(home.has_value());
  EXPECT_EQ(home->front(), '/');
  EXPECT_EQ(home_from_user_database(testing::kOtherUser), std::nullopt);  // no such account
}

TEST_F(RuntimeFolder, NoOtherUserCanPlantTheFallback) {
  if (!testing::can_act_as_another_user()) GTEST_SKIP() << "acting as another user needs root";
  const uid_t user = testing::kOtherUser, other = testing::kThirdUser;
  // Other users must be able to enter root_ to reach the home, so only the home's own permissions
  // stop them.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  std::string home = make_dir("home", 0755);  // a home that others may read, as many are
  ASSERT_EQ(::chown(home.c_str(), user, user), 0);
  const std::string cache = home + "/.cache";
  const std::string fallback = cache + "/umbra-runtime-" + std::to_string(user);

  // Another user finds no way in before the user's first launch...
  EXPECT_EQ(testing::as_user(other,
                             [&] {
                               // The home is 0755 and owned by user, so other may look inside but
                               // not create .cache; any result but EACCES fails.
                               if (::mkdir(cache.c_str(), 0777) == 0 || errno != EACCES) return 1;
                               if (::symlink("/tmp", cache.c_str()) == 0) return 2;
                               return 0;
                             }),
            0);
  // ...the user gets a private folder of their own...
  EXPECT_EQ(testing::as_user(user,
                             [&] {
                               // As the user, the cache is found from HOME and the fallback is
                               // created inside it, making .cache on the way.
                               auto dir = user_runtime_folder(
                                   nullptr, user, user_cache_folder(nullptr, home.c_str(), user));
                               if (!dir || *dir != fallback) return 1;
                               return check_private_folder(fallback, user) ? 0 : 2;
                             }),
            0);
  // ...and nobody else can put anything into it afterwards.
  EXPECT_EQ(testing::as_user(other,
                             [&] {
                               // Planting a folder, or a link under the lock's name, inside the
                               // fallback must fail for other.
                               std::string lock = fallback + "/app.nalvio.desktop-sim";
                               if (::mkdir((fallback + "/x").c_str(), 0777) == 0) return 1;
                               if (::symlink("/", lock.c_str()) == 0) return 2;
                               return 0;
                             }),
            0);
}

}  // namespace
}  // namespace umbra
