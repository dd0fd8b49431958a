/*
 * Runs the facility through Builder and the test backend against a real guard in a private
 * temporary XDG_RUNTIME_DIR: a forked later launch hands over to this process, a first launch
 * keeps its window and removes the guard socket on exit, and without XDG_RUNTIME_DIR the guard
 * folder comes from the cache variables.
 */
#include "umbra/facilities/single_instance/single_instance_facility.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/temp_folder.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/facilities/single_instance/runtime_folder.h"
#include "umbra/facilities/single_instance/single_instance_guard.h"
#include "umbra/framework/builder.h"
#include "umbra/platform/process.h"

namespace umbra {
namespace {

namespace fs = std::filesystem;

// What the system holds as this process's arguments.
std::vector<std::string> own_cmdline() { return platform::process_arguments(); }

// The identifier names the guard's socket, and the one WindowSettings gives the window labelled
// "main".
ApplicationContext context_with_main_window() {
  ApplicationContext ctx;
  ctx.config.identifier = "app.nalvio.desktop";
  ctx.config.windows.push_back(WindowSettings{});
  return ctx;
}

struct Received {
  int calls = 0;
  std::vector<std::string> args;
  std::string cwd;
  bool on_loop_thread = false;
};

class SingleInstanceFacility : public ::testing::Test {
 protected:
  // mkdtemp's folder is 0700 and owned by this user, so the facility accepts it as the runtime
  // folder.
  void SetUp() override {
    std::string tmpl = test_support::temp_root() + "/umbra-sif-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) old_xdg_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  // Puts back or removes the variable so later tests see the environment as before.
  void TearDown() override {
    if (old_xdg_) {
      ::setenv("XDG_RUNTIME_DIR", old_xdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::remove_all(dir_);
  }

  std::string dir_;
  std::optional<std::string> old_xdg_;
};

TEST_F(SingleInstanceFacility, LaterLaunchHandsOverAndEndsWithZeroDuringTheBuild) {
  // The child waits on this pipe until the parent holds the guard, so it is sure to be the later
  // launch.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t later = ::fork();
  ASSERT_GE(later, 0);
  if (later == 0) {
    ::close(go[1]);
    ::alarm(60);  // hang guard
    char c;
    // A closed pipe without the byte means the parent failed early; the child exits 5 without
    // building.
    if (::read(go[0], &c, 1) != 1) ::_exit(5);
    Builder builder;
    builder.plugin(
        make_single_instance_facility([](AppHandle&, std::vector<std::string>, std::string) {}));
    // A hand-over exits with 0 inside build, so reaching the exit after it, with 7 or 8, means the
    // build went on.
    auto app =
        builder.build(context_with_main_window(), borrow_backend(std::make_shared<TestBackend>()));
    ::_exit(app ? 7 : 8);  // reached only when the build went on
  }
  ::close(go[0]);

  Received got;
  auto backend = std::make_shared<TestBackend>();
  Builder builder;
  builder.plugin(make_single_instance_facility(
      [&got, backend](AppHandle& app, std::vector<std::string> args, std::string cwd) {
        ++got.calls;
        got.args = std::move(args);
        got.cwd = std::move(cwd);
        got.on_loop_thread = backend->is_main_thread();
        // Ending the loop from the handler is what lets run below return.
        app.exit(0);
      }));
  auto app = builder.build(context_with_main_window(), borrow_backend(backend));
  ASSERT_TRUE(app) << app.error().message;
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);

  ::alarm(60);  // hang guard: the loop ends only when the hand-over arrives
  int code = (*app)->run();
  ::alarm(0);
  EXPECT_EQ(code, 0);
  int status = 0;
  // Status 0 from the child is the exit_now(0) taken inside its build.
  ASSERT_EQ(::waitpid(later, &status, 0), later);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(got.calls, 1);
  EXPECT_TRUE(got.on_loop_thread);
  EXPECT_EQ(got.args, own_cmdline());  // the later launch is a fork of this process
  EXPECT_EQ(got.cwd, fs::current_path().string());

  // The exit clean-up let go of the guard, so a restarted process is first.
  SingleInstanceGuard restarted({dir_, "app.nalvio.desktop", ::geteuid()});
  auto role = restarted.acquire(encode_handover("/", {"x"}), {});
  ASSERT_TRUE(role);
  EXPECT_EQ(*role, LaunchRole::First);
}

TEST_F(SingleInstanceFacility, FirstLaunchGoesOnToItsWindows) {
  auto backend = std::make_shared<TestBackend>();
  backend->on_loop_start = [](TestBackend& b) { b.request_exit(0); };
  Builder builder;
  builder.plugin(
      make_single_instance_facility([](AppHandle&, std::vector<std::string>, std::string) {}));
  auto app = builder.build(context_with_main_window(), borrow_backend(backend));
  ASSERT_TRUE(app) << app.error().message;
  // The guard's socket is in place once build returns, before run.
  EXPECT_TRUE(fs::exists(guard_paths(dir_, "app.nalvio.desktop").socket));
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_TRUE(backend->window_by_label("main"));
  // And it is gone after run, through exit clean-up.
  EXPECT_FALSE(fs::exists(guard_paths(dir_, "app.nalvio.desktop").socket));
}

// Sets a variable (or unsets it, for null) and puts it back afterwards.
class ScopedEnv {
 public:
  // Keeps the old value, if any, to restore in the destructor; name must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(SingleInstanceFacility, WithoutARuntimeFolderTheGuardLivesInTheUsersCache) {
  const std::string cache = dir_ + "/cache", home = dir_ + "/home";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  const std::string runtime = "/umbra-runtime-" + std::to_string(::geteuid());
  struct Case {
    const char* name;
    const char* xdg_cache_home;
    std::string expected;
  };
  // With XDG_CACHE_HOME set it is used directly; unset, the cache is HOME's .cache, created by the
  // call.
  const Case cases[] = {
      {"XDG_CACHE_HOME", cache.c_str(), cache + runtime},
      {"HOME", nullptr, home + "/.cache" + runtime},
  };
  // Declared before the loop's ScopedEnv so they outlive every case and are restored last.
  ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv home_dir("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv cache_dir("XDG_CACHE_HOME", c.xdg_cache_home);
    auto backend = std::make_shared<TestBackend>();
    backend->on_loop_start = [](TestBackend& b) { b.request_exit(0); };
    Builder builder;
    builder.plugin(
        make_single_instance_facility([](AppHandle&, std::vector<std::string>, std::string) {}));
    ::testing::internal::CaptureStderr();
    auto app = builder.build(context_with_main_window(), borrow_backend(backend));
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(app) << app.error().message;
    // Empty stderr shows the guard was set up, not skipped with a warning.
    EXPECT_EQ(err, "");
    EXPECT_TRUE(check_private_folder(c.expected, ::geteuid()));
    EXPECT_TRUE(fs::exists(guard_paths(c.expected, "app.nalvio.desktop").socket));
    EXPECT_EQ((*app)->run(), 0);
  }
}

}  // namespace
}  // namespace umbra
