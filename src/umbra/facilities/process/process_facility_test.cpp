/*
 * Drives the process facility through a real Manager on the test backend: a helper runs one
 * command from inside the event loop and reports the loop's exit code, whether exit clean-up ran
 * and the command's answer; the other tests invoke the facility directly, outside any loop, to
 * check argument checks and command lookup.
 */
#include "umbra/facilities/process/process_facility.h"

#include <gtest/gtest.h>

#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"

namespace umbra {
namespace {

// Sets the flag it borrows when the manager runs exit clean-up, which shows a command ended the
// loop the normal way.
struct ExitRecorder : Facility {
  explicit ExitRecorder(bool* seen) : seen_(seen) {}
  std::string_view name() const override { return "recorder"; }
  void on_exit(AppHandle&) override { *seen_ = true; }
  bool* seen_;
};

// Runs the loop, calls one process command on its first turn, returns the exit code.
int run_with(const std::string& command, Json args, bool* exit_seen, Result<Json>* answer) {
  auto backend = std::make_shared<TestBackend>();
  Manager manager(ApplicationContext{}, borrow_backend(backend), "key", {}, {});
  // The restart starts this test program again; with this filter it runs nothing.
  manager.snapshot_args({"self", "--gtest_filter=NoSuchTest.None"});
  EXPECT_TRUE(manager.add_facility(std::make_unique<ExitRecorder>(exit_seen)));
  EXPECT_TRUE(manager.add_facility(make_process_facility()));
  // Runs once the loop has started, so restart and exit end the loop that run is waiting on.
  backend->on_loop_start = [&](TestBackend&) {
    ResourceTable table;
    AppHandle app(manager);
    Invocation call{app, command, std::move(args), {}, table};
    auto result = manager.facility("process")->invoke(call);
    // An empty outer result means no such command; then answer keeps its "not called" error.
    if (result) *answer = *result;
  };
  return manager.run();
}

TEST(ProcessFacility, RestartEndsTheLoopThroughTheExitCleanupWithCodeZero) {
  bool exit_seen = false;
  Result<Json> answer = make_error("not called");
  EXPECT_EQ(run_with("restart", Json::object(), &exit_seen, &answer), 0);
  EXPECT_TRUE(exit_seen);
  EXPECT_TRUE(answer);
}

TEST(ProcessFacility, ExitUsesTheGivenCode) {
  bool exit_seen = false;
  Result<Json> answer = make_error("not called");
  EXPECT_EQ(run_with("exit", Json{{"code", 3}}, &exit_seen, &answer), 3);
  EXPECT_TRUE(exit_seen);
}

TEST(ProcessFacility, ExitRefusesCodesOutsideTheSignedRange) {
  // Values just past each end of the int32 range, the largest u64, a fraction and a string; each
  // must be refused by the type and range check.
  for (Json code :
       {Json(18446744073709551615u), Json(2147483648), Json(-2147483649), Json(1.5), Json("1")}) {
    SCOPED_TRACE(code.dump());
    auto backend = std::make_shared<TestBackend>();
    Manager manager(ApplicationContext{}, borrow_backend(backend), "key", {}, {});
    auto facility = make_process_facility();
    ResourceTable table;
    AppHandle app(manager);
    Invocation call{app, "exit", Json{{"code", code}}, {}, table};
    auto answer = facility->invoke(call);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().message,
              "invalid args `code` for command `exit`: expected a 32-bit integer");
  }
}

TEST(ProcessFacility, ServesOnlyItsCommands) {
  auto backend = std::make_shared<TestBackend>();
  Manager manager(ApplicationContext{}, borrow_backend(backend), "key", {}, {});
  auto facility = make_process_facility();
  ResourceTable table;
  AppHandle app(manager);
  Invocation call{app, "relaunch", Json::object(), {}, table};
  // An unknown command gives an empty outer result rather than an error answer.
  EXPECT_FALSE(facility->invoke(call));
  EXPECT_EQ(facility->name(), "process");
}

}  // namespace
}  // namespace umbra
