// How the application ends while work is still in flight: one order (off
// the screen, no new work, cancel, join, exit event, restart), and nothing
// freed or waited on that a worker still needs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/framework/builder.h"

namespace umbra {
namespace {

using namespace std::chrono_literals;

// Waits (hang guard only) until pred holds, letting the loop run meanwhile.
void pump(TestBackend& b, const std::function<bool()>& pred) { b.pump_until(pred); }

// A command that keeps what every command keeps (its window's handle table,
// the manager) across a wait that only the end of the application ends,
// then uses both.
struct Lingering : Facility {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  int finished_at_exit = -1;
  std::vector<std::string>* log = nullptr;

  std::string_view name() const override { return "lingering"; }
  void on_exit(AppHandle&) override {
    finished_at_exit = finished;
    if (log) log->push_back("exit event");
  }
  std::span<const Command> commands() const override { return commands_; }
  Result<Json> serve(Invocation& call) {
    ++started;
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait(lock, call.app.stop_token(), [] { return false; });
    call.resources.add(std::make_shared<Resource>());
    (void)manager_of(call.app).window_label(call.caller.window);
    if (call.command == "restart") call.app.restart();
    ++finished;
    return Result<Json>(Json(nullptr));
  }
  std::vector<Command> commands_ = {{"wait", [this](Invocation& c) { return serve(c); }},
                                    {"restart", [this](Invocation& c) { return serve(c); }}};
};

struct Running {
  std::shared_ptr<TestBackend> backend = std::make_shared<TestBackend>();
  Lingering* lingering = nullptr;
  std::unique_ptr<App> app;

  Running() {
    Builder builder;
    auto f = std::make_unique<Lingering>();
    lingering = f.get();
    f->log = &backend->log;
    builder.plugin(std::move(f));
    ApplicationContext ctx;
    ctx.config.identifier = "app.umbra.shutdown-test";
    ctx.config.windows.push_back(WindowSettings{});
    auto built = builder.build(std::move(ctx), borrow_backend(backend));
    if (built) app = std::move(*built);
    // A restart starts this test program again; with this filter it runs nothing.
    manager_of(app->handle()).snapshot_args({"self", "--gtest_filter=NoSuchTest.None"});
  }

  Manager& manager() { return manager_of(app->handle()); }
  WindowId main() { return *backend->window_by_label("main"); }

  // Starts n lingering commands on workers, the way the bridge runs them.
  void start_commands(int n, const std::string& command = "wait") {
    Manager& m = manager();
    WindowId window = main();
    for (int i = 0; i < n; ++i) {
      m.workers().spawn([&m, this, window, command] {
        AppHandle handle(m);
        Invocation call{handle, command, Json::object(), Caller{window, "main", "main"},
                        m.resources(window)};
        lingering->invoke(call);
      });
    }
    pump(*backend, [&] { return lingering->started == n; });
  }

  int run(std::function<void(TestBackend&, AppHandle&)> script) {
    backend->on_loop_start = [this, script](TestBackend& b) {
      AppHandle h = app->handle();
      script(b, h);
    };
    return app->run();
  }
};

TEST(Shutdown, EveryWayOutCancelsJoinsThenSendsTheExitEventWithItsCode) {
  struct Case {
    const char* name;
    std::function<void(TestBackend&, AppHandle&)> end;
    int code;
  };
  const Case cases[] = {
      {"exit with 0", [](TestBackend&, AppHandle& app) { app.exit(0); }, 0},
      {"exit with a code", [](TestBackend&, AppHandle& app) { app.exit(7); }, 7},
      {"the system's quit", [](TestBackend& b, AppHandle&) { b.request_exit(0); }, 0},
      {"restart", [](TestBackend&, AppHandle& app) { app.restart(); }, 0},
      {"a fatal error in a handler",
       [](TestBackend&, AppHandle& app) { app.post([] { throw std::runtime_error("boom"); }); },
       101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Running r;
    ::testing::internal::CaptureStderr();
    int code = r.run([&](TestBackend& b, AppHandle& app) {
      r.start_commands(8);
      c.end(b, app);
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    // The commands ended, and used what they held, before the exit event.
    EXPECT_EQ(r.lingering->finished_at_exit, 8);
    auto& log = r.backend->log;
    auto withdraw = std::find(log.begin(), log.end(), "withdraw");
    auto exit_event = std::find(log.begin(), log.end(), "exit event");
    ASSERT_NE(withdraw, log.end());
    EXPECT_LT(withdraw, exit_event) << "the window stayed up through the clean-up";
    EXPECT_FALSE(r.backend->windows.at(r.main()).state.visible);
  }
}

TEST(Shutdown, AWindowDestroyedWhileACommandHoldsItsTableLeavesTheTableUsable) {
  Running r;
  int code = r.run([&](TestBackend& b, AppHandle& app) {
    r.start_commands(2);
    ResourceTable& table = r.manager().resources(r.main());
    table.add(std::make_shared<Resource>());
    b.deliver_window_event(r.main(), Destroyed{});
    EXPECT_EQ(table.size(), 0u);  // the web view's handles went with it
    EXPECT_FALSE(r.manager().window_label(r.main()));
    app.exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(r.lingering->finished_at_exit, 2);
}

TEST(Shutdown, AWorkerWaitingOnTheLoopIsLetGoWhenTheLoopEnds) {
  Running r;
  std::atomic<int> answers{0};
  std::atomic<bool> ran{false};
  int code = r.run([&](TestBackend& b, AppHandle& app) {
    // Posted while the loop runs, but the loop ends before it gets to it.
    app.spawn([&] {
      bool done = app.run_on_main([&] { ran = true; });
      EXPECT_FALSE(done);
      ++answers;
    });
    pump(b, [&] { return b.queued() > 0; });
    app.exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(ran);

  // After the loop, nothing is run on a worker in the main thread's place.
  bool after = false;
  std::thread([&] {
    after = r.app->handle().run_on_main([] { FAIL() << "ran without a loop"; });
  }).join();
  EXPECT_FALSE(after);
  Status s = r.app->handle().get_webview_window("main")->show();
  EXPECT_TRUE(s);  // on the main thread the backend is still there to ask
}

TEST(Shutdown, RequestsFromWorkersWhileTheApplicationEndsChangeNothingButARestart) {
  struct Case {
    const char* command;
    int code;
  };
  for (Case c : {Case{"wait", 5}, Case{"restart", 0}}) {
    SCOPED_TRACE(c.command);
    Running r;
    int code = r.run([&](TestBackend&, AppHandle& app) {
      r.start_commands(1, c.command);
      app.exit(5);
    });
    EXPECT_EQ(code, c.code);
  }
}

}  // namespace
}  // namespace umbra
