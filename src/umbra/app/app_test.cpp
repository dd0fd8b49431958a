/*
 * Runs whole applications on the test backend to check fatal handler errors, main-thread hand-off,
 * resource handles, exit after the loop, and the order of exit clean-up. Running builds an app
 * with one default window and a test identifier. run installs a script that the backend calls at
 * loop start, so each test acts from inside the live loop and gets the exit code back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/framework/builder.h"

namespace umbra {
namespace {

struct Running {
  std::shared_ptr<TestBackend> backend = std::make_shared<TestBackend>();
  std::unique_ptr<App> app;

  explicit Running(Builder builder = Builder()) {
    ApplicationContext ctx;
    ctx.config.identifier = "app.umbra.core-test";
    ctx.config.windows.push_back(WindowSettings{});
    auto built = builder.build(std::move(ctx), borrow_backend(backend));
    if (built) app = std::move(*built);
  }
  int run(std::function<void(TestBackend&, AppHandle&)> script) {
    backend->on_loop_start = [this, script](TestBackend& b) {
      AppHandle h = app->handle();
      script(b, h);
    };
    return app->run();
  }
};

TEST(FatalInHandler, EndsTheLoopWith101AfterTheMessageInHand) {
  struct Case {
    const char* name;
    std::function<void(TestBackend&, AppHandle&)> trigger;
  };
  // Both triggers must end the loop with 101. The window case throws from the on_window_event
  // handler installed below, and the posted task throws by itself.
  std::vector<Case> cases = {
      {"window handler",
       [](TestBackend& b, AppHandle&) { b.deliver_window_event(1, Focused{true}); }},
      {"posted task",
       [](TestBackend&, AppHandle& app) { app.post([] { throw std::runtime_error("boom"); }); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.on_window_event([](WindowHandle&, WindowEvent&) { throw std::runtime_error("boom"); });
    Running r(std::move(b));
    ::testing::internal::CaptureStderr();
    int code = r.run(c.trigger);
    EXPECT_EQ(code, 101);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("boom"), std::string::npos);
  }
}

TEST(MainThread, WorkFromAWorkerRunsOnTheLoopWhileTheWorkerWaits) {
  Running r;
  int code = r.run([](TestBackend& b, AppHandle& app) {
    std::thread::id loop = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::thread::id ran_on;
    app.spawn([&] {
      app.run_on_main([&] { ran_on = std::this_thread::get_id(); });
      done = true;
    });
    // The loop thread pumps events until the worker finishes. Without this, the worker's
    // run_on_main would wait on a loop that is busy inside this script.
    b.pump_until([&] { return done.load(); });
    EXPECT_EQ(ran_on, loop);
    app.exit(3);
  });
  EXPECT_EQ(code, 3);
}

TEST(ResourceTable, HandlesAreKeptUntilClosed) {
  struct Thing : Resource {
    int n = 7;
  };
  struct Other : Resource {};
  ResourceTable t;
  auto a = t.add(std::make_shared<Thing>());
  auto b = t.add(std::make_shared<Other>());
  EXPECT_NE(a, b);
  ASSERT_NE(t.get<Thing>(a), nullptr);
  EXPECT_EQ(t.get<Thing>(a)->n, 7);
  EXPECT_EQ(t.get<Thing>(b), nullptr);  // a handle of another kind is not this one
  EXPECT_TRUE(t.close(a));
  // A second close of the same handle returns false. The other handle is untouched, which leaves a
  // size of 1.
  EXPECT_FALSE(t.close(a));
  EXPECT_EQ(t.get<Thing>(a), nullptr);
  EXPECT_EQ(t.size(), 1u);
}

// The first exit ends the loop. The later exit(42), with no loop left, ends the process with that
// code, which is why this runs as a death test.
TEST(ExitDeathTest, AnExitRequestAfterTheLoopEndedEndsTheProcessWithItsCode) {
  EXPECT_EXIT(
      {
        Running r;
        r.run([](TestBackend&, AppHandle& app) { app.exit(0); });
        r.app->handle().exit(42);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(ExitCleanup, FacilitiesAreToldOnceInRegistrationOrder) {
  std::vector<std::string> told;
  struct Recorder : Facility {
    std::string n;
    std::vector<std::string>* out;
    std::string_view name() const override { return n; }
    void on_exit(AppHandle&) override { out->push_back(n); }
  };
  Builder b;
  for (const char* n : {"first", "second"}) {
    auto f = std::make_unique<Recorder>();
    f->n = n;
    f->out = &told;
    b.plugin(std::move(f));
  }
  Running r(std::move(b));
  r.run([](TestBackend&, AppHandle& app) { app.exit(0); });
  // This call comes after run has returned; each facility must still appear exactly once, in the
  // order plugin received them.
  manager_of(r.app->handle()).run_exit_cleanup();
  EXPECT_EQ(told, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace umbra
