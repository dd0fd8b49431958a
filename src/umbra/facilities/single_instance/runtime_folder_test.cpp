#include "umbra/facilities/single_instance/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace umbra {
namespace {

namespace fs = std::filesystem;

class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = test_support::temp_root() + "/umbra-rf-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    uid_ = ::geteuid();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string make_dir(const std::string& name, mode_t mode) {
    std::string p = root_ + "/" + name;
    EXPECT_EQ(::mkdir(p.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p;
  }
  std::string fallback(uid_t uid) const { return root_ + "/umbra-runtime-" + std::to_string(uid); }

  std::string root_;
  uid_t uid_ = 0;
};

TEST_F(RuntimeFolder, UsesAPrivateXdgRuntimeDir) {
  std::string xdg = make_dir("xdg", 0700);
  auto dir = user_runtime_folder(xdg.c_str(), uid_, root_);
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(*dir, xdg);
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
  EXPECT_NE(dir.error().message.find("owned by another user"), std::string::npos)
      << dir.error().message;
}

TEST_F(RuntimeFolder, RefusesAFallbackThatIsNotPrivate) {
  std::string p = fallback(uid_);
  ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  auto dir = user_runtime_folder(nullptr, uid_, root_);
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message.find("not private"), std::string::npos) << dir.error().message;

  // A planted link to a private folder is not followed.
  ASSERT_EQ(::rmdir(p.c_str()), 0);
  std::string elsewhere = make_dir("elsewhere", 0700);
  ASSERT_EQ(::symlink(elsewhere.c_str(), p.c_str()), 0);
  dir = user_runtime_folder(nullptr, uid_, root_);
  ASSERT_FALSE(dir);
  EXPECT_NE(dir.error().message.find("not a directory"), std::string::npos) << dir.error().message;
}

TEST_F(RuntimeFolder, ReusesItsOwnFallback) {
  auto first = user_runtime_folder(nullptr, uid_, root_);
  auto second = user_runtime_folder(nullptr, uid_, root_);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace umbra
