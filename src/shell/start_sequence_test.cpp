/*
 * Checks the start sequence from make_shell_builder through run_with on the test backend. It
 * covers which facilities are registered and their initialisation order, the main window and tray,
 * the context thread's stack and name, and how each kind of start-up failure ends. TestPlatform
 * wires a StartPlatform to the real file table, the real context builder and a fresh TestBackend.
 * Its configure hook adjusts the backend before the app is built, and its script runs on the
 * loop's first turn. Tests swap single platform pieces, such as create_thread or build_context, to
 * reach each failure path.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "context/build_app_context.h"
#include "context/config/default_window_icon.h"
#include "shell/run.h"
#include "shell/start_process.h"
#include "shell/test_app.h"
#include "tests/support/temp_folder.h"
#include "umbra/app/manager.h"
#include "umbra/core/fatal.h"

namespace nalvio {
namespace {

using umbra::TestBackend;

// One test backend per platform; the test keeps a pointer to inspect it.
struct TestPlatform {
  // A runtime folder of its own, so that parallel tests never meet each
  // other's single-instance guard.
  test_support::TempFolder runtime{"nalvio-shell-test"};
  StartPlatform platform;
  std::shared_ptr<TestBackend> backend;
  std::function<void(TestBackend&)> configure;
  std::function<void(TestBackend&, umbra::AppHandle&)> script;

  // The platform's lambdas capture this, so a TestPlatform must stay where it was built until
  // run_with returns.
  TestPlatform() {
    // If the folder could not be made, its path is empty and the inherited runtime folder is kept.
    if (!runtime.path().empty()) setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    platform.file_table = [] { return context::make_embedded_file_table(); };
    platform.build_context = [](context::EmbeddedFileTable t) {
      return context::build_app_context(std::move(t));
    };
    platform.make_backend = [this] {
      auto b = std::make_shared<TestBackend>();
      backend = b;
      if (configure) configure(*b);
      b->on_loop_start = [this](TestBackend& tb) {
        if (script) {
          // The app handle of a running loop is reached through the sink.
          umbra::AppHandle h(static_cast<umbra::Manager&>(*tb.sink()));
          script(tb, h);
        } else {
          // Without a script, the loop is ended at once with code 0.
          tb.request_exit(0);
        }
      };
      return umbra::borrow_backend(b);
    };
  }
};

TEST(StartSequence, RegistersFacilitiesThenSetupThenWindowHandler) {
  umbra::Builder b = make_shell_builder();
  // Registration order is kept: single-instance, then updater, then process.
  EXPECT_EQ(b.facility_names(),
            (std::vector<std::string>{"single-instance", "updater", "process"}));
  EXPECT_EQ(b.window_event_handler_count(), 1u);
  EXPECT_EQ(b.command_key().size(), 20u);
}

TEST(StartSequence, CommandKeyIsFreshZ85PerBuilder) {
  umbra::Builder a, b;
  EXPECT_NE(a.command_key(), b.command_key());
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  // Every character of the key must come from the Z85 alphabet, and two builders never share a
  // key.
  for (char c : a.command_key()) EXPECT_NE(alphabet.find(c), std::string::npos);
}

TEST(StartSequence, BuiltInFacilitiesAreInitialisedBeforeTheRegisteredOnes) {
  TestPlatform t;
  std::vector<std::string> names;
  t.script = [&](TestBackend& b, umbra::AppHandle& app) {
    for (auto& f : manager_of(app).facilities()) names.emplace_back(f->name());
    b.request_exit(0);
  };
  EXPECT_EQ(run_with(t.platform), 0);
  // The built-in facilities come first, and the registered ones follow in the order
  // make_shell_builder added them.
  EXPECT_EQ(names, (std::vector<std::string>{"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "tray", "__umbra",
                                             "single-instance", "updater", "process"}));
}

TEST(StartSequence, OpensTheConfiguredMainWindowAtTheOriginRoot) {
  TestPlatform t;
  t.script = [](TestBackend& b, umbra::AppHandle&) {
    auto id = b.window_by_label("main");
    ASSERT_TRUE(id.has_value());
    const auto& w = b.windows.at(*id);
    EXPECT_EQ(w.webview.url, "nalvio://localhost/");
    EXPECT_EQ(w.settings.title, "Nalvio");
    EXPECT_FALSE(w.settings.decorations);
    // The window and the tray show the one default icon, in place.
    ASSERT_TRUE(w.webview.window_icon.has_value());
    EXPECT_EQ(w.webview.window_icon->rgba.data(), context::default_window_icon().rgba.data());
    EXPECT_EQ(b.trays.size(), 1u);  // set-up ran after the window existed
    EXPECT_EQ(b.trays.begin()->second.spec.icon.rgba.data(),
              context::default_window_icon().rgba.data());
    b.request_exit(0);
  };
  EXPECT_EQ(run_with(t.platform), 0);
}

std::atomic<std::size_t> g_seen_stack{0};
// A plain function pointer cannot capture, so the stack size it sees goes into a global before the
// thread is really created.
int recording_create(pthread_t* t, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  std::size_t size = 0;
  pthread_attr_getstacksize(attr, &size);
  g_seen_stack = size;
  return pthread_create(t, attr, fn, arg);
}
// Fails with EAGAIN without starting a thread, which build_context_on_thread turns into a thrown
// FatalError.
int refusing_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST(ContextThread, HasAnEightMebibyteStackAndItsName) {
  TestPlatform t;
  t.platform.create_thread = recording_create;
  std::string name;
  t.platform.build_context = [&name](context::EmbeddedFileTable table) {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    return context::build_app_context(std::move(table));
  };
  EXPECT_EQ(run_with(t.platform), 0);
  // 0x800000 is 8 × 1024 × 1024 = 8388608 bytes.
  EXPECT_EQ(g_seen_stack.load(), 0x800000u);
  EXPECT_EQ(name, "gen-app-context");
}

TEST(ContextThread, ThatCannotBeCreatedIsFatalBeforeAnyWindow) {
  TestPlatform t;
  t.platform.create_thread = refusing_create;
  try {
    run_with(t.platform);
    FAIL() << "expected a fatal error";
  } catch (const umbra::FatalError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("unable to create thread with 8MiB stack: ", 0), 0u)
        << e.what();
  }
  // run_with asks for the backend only after the context exists, so a failed thread leaves backend
  // unset.
  EXPECT_EQ(t.backend, nullptr);  // no backend, window, tray or guard was made
}

// The entry turns a fatal error into 101 and a normal return into 0.
TEST(ProcessEntry, ExitCodes) {
  EXPECT_EQ(start_process(0, nullptr, [] {}), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(start_process(0, nullptr, [] { throw umbra::FatalError("boom"); }), 101);
  // report_fatal writes "error: ", then the message, then a newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: boom\n");
}

TEST(ContextThreadDeathTest, FailingBuilderEndsWith101BeforeTheLoop) {
  TestPlatform t;
  t.platform.build_context =
      [](context::EmbeddedFileTable) -> umbra::Result<umbra::ApplicationContext> {
    return umbra::make_error("no catalogue");
  };
  // The thread first reports the builder's error under its own name, then the caller reports the
  // context failure and exits. EXPECT_EXIT runs this in a child process.
  EXPECT_EXIT(run_with(t.platform), ::testing::ExitedWithCode(101),
              "gen-app-context: no catalogue\n.*the generated application context failed during "
              "its creation");
  t.platform.build_context =
      [](context::EmbeddedFileTable) -> umbra::Result<umbra::ApplicationContext> {
    throw std::runtime_error("thrown inside");
  };
  // An exception thrown by the builder is caught on the context thread and reported the same way.
  EXPECT_EXIT(run_with(t.platform), ::testing::ExitedWithCode(101), "thrown inside");
}

TEST(StartSequence, BuildFailuresCarryTheStartUpFailureMessage) {
  TestPlatform t;
  // A backend that fails to initialise makes builder.build fail, so run_with throws instead of
  // returning 101.
  t.configure = [](TestBackend& b) { b.fail.insert("init"); };
  try {
    run_with(t.platform);
    FAIL();
  } catch (const umbra::FatalError& e) {
    EXPECT_STREQ(e.what(), "error while running the application: init failed");
  }
}

TEST(StartSequence, UpdaterSettingsThatDoNotReadEndStartUp) {
  // Both endpoints must abort start-up with the start-up prefix before any window is created.
  for (const char* endpoint : {"http://updates.example/latest.json", "not a url"}) {
    SCOPED_TRACE(endpoint);
    TestPlatform t;
    t.platform.build_context = [endpoint](context::EmbeddedFileTable table) {
      auto ctx = context::build_app_context(std::move(table));
      if (ctx) ctx->config.plugins["updater"]["endpoints"] = umbra::Json::array({endpoint});
      return ctx;
    };
    try {
      run_with(t.platform);
      FAIL() << "expected a fatal error";
    } catch (const umbra::FatalError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("error while running the application: ", 0), 0u)
          << e.what();
    }
    EXPECT_TRUE(t.backend->windows.empty());
  }
}

TEST(StartSequence, WindowFailureEndsStartUpWith101) {
  TestPlatform t;
  t.configure = [](TestBackend& b) { b.fail.insert("create_window"); };
  ::testing::internal::CaptureStderr();
  // A window that cannot be created is a set-up failure: run_with returns 101 and the tray is
  // never made.
  EXPECT_EQ(run_with(t.platform), 101);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("Failed to setup app: create_window failed"),
      std::string::npos);
  EXPECT_TRUE(t.backend->trays.empty());
}

TEST(StartSequence, MissingRuntimeShowsTheDialogOnceThenEndsWith101) {
  TestPlatform t;
  t.configure = [](TestBackend& b) { b.runtime_present = false; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_with(t.platform), 101);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to setup app: "), std::string::npos);
  // The missing-runtime dialog appears exactly once, and no window is left behind.
  EXPECT_EQ(t.backend->dialogs_shown, 1);
  const auto& d = t.backend->last_dialog;
  EXPECT_EQ(d.title, "Error");
  EXPECT_EQ(
      d.text_before_link,
      "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ");
  EXPECT_EQ(d.link.rfind("https://", 0), 0u);
  EXPECT_EQ(d.text_after_link,
            "\n\nYou may have it installed on another user account, but it is not available for "
            "this one.\n");
  EXPECT_TRUE(t.backend->windows.empty());
}

}  // namespace
}  // namespace nalvio
