// The whole program on the test backend, ended every way it can end while
// the page's calls are still being answered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "context/build_app_context.h"
#include "shell/run.h"
#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"

namespace nalvio {
namespace {

using umbra::TestBackend;

// Number of version calls queued on the main window before each way of ending the loop begins.
constexpr int kCalls = 64;

// How often each call was answered; a call may go unanswered once the loop has ended.
struct Answers {
  std::mutex mu;
  std::map<int, int> times;
  void add(int id) {
    std::lock_guard lock(mu);
    ++times[id];
  }
};

int run_ending(const std::function<void(TestBackend&, umbra::AppHandle&)>& end, Answers& answers) {
  char dir[] = "/tmp/nalvio-shutdown-test-XXXXXX";
  // A fresh runtime folder per run keeps the single-instance guards apart. If mkdtemp fails, the
  // variable is left as it was; the folder is removed after the run.
  if (mkdtemp(dir)) setenv("XDG_RUNTIME_DIR", dir, 1);
  StartPlatform platform;
  platform.file_table = [] { return context::make_embedded_file_table(); };
  platform.build_context = [](context::EmbeddedFileTable t) {
    return context::build_app_context(std::move(t));
  };
  std::shared_ptr<TestBackend> backend;
  platform.make_backend = [&] {
    backend = std::make_shared<TestBackend>();
    backend->on_loop_start = [&](TestBackend& b) {
      umbra::AppHandle app(static_cast<umbra::Manager&>(*b.sink()));
      // A restart starts this test program again; with this filter it runs nothing.
      manager_of(app).snapshot_args({"self", "--gtest_filter=NoSuchTest.None"});
      umbra::WindowId main = *b.window_by_label("main");
      for (int id = 1; id <= kCalls; ++id) {
        umbra::Json call{{"id", id},
                         {"cmd", "plugin:app|version"},
                         {"args", umbra::Json::object()},
                         {"key", app.command_key()}};
        b.deliver_ipc(main, umbra::IpcMessage{call.dump(), "nalvio://localhost/"},
                      [&answers, id](bool, std::string) { answers.add(id); });
      }
      // The end action runs in the same loop turn as the deliveries, so every call is still in
      // flight when it fires.
      end(b, app);
    };
    return umbra::borrow_backend(backend);
  };
  int code = run_with(platform);
  std::system(("rm -rf " + std::string(dir)).c_str());
  return code;
}

TEST(Shutdown, EveryWayOutWithCallsInFlightEndsWithItsCode) {
  struct Case {
    const char* name;
    std::function<void(TestBackend&, umbra::AppHandle&)> end;
    int code;
  };
  const Case cases[] = {
      {"the tray's \"Salir\"",
       [](TestBackend& b, umbra::AppHandle&) { b.deliver_menu_event("quit"); }, 0},
      {"the system's quit", [](TestBackend& b, umbra::AppHandle&) { b.request_exit(0); }, 0},
      {"restart", [](TestBackend&, umbra::AppHandle& app) { app.restart(); }, 0},
      {"a fatal error in a handler",
       [](TestBackend&, umbra::AppHandle& app) {
         // The exception escapes a posted task on the loop, and the run must turn it into exit
         // code 101.
         app.post([] { throw std::runtime_error("a handler failed"); });
       },
       101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers answers;
    ::testing::internal::CaptureStderr();
    int code = run_ending(c.end, answers);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << err;
    std::lock_guard lock(answers.mu);
    // Only answered ids appear in the map, so an unanswered call passes but a call answered twice
    // fails.
    for (auto& [id, times] : answers.times) EXPECT_EQ(times, 1) << "call " << id;
  }
}

}  // namespace
}  // namespace nalvio
