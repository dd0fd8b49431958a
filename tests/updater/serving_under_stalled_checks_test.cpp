// Update checks that hang on the network must not hold up the page: with
// far more stalled checks in flight than the pool has threads, the
// application's own files are served and quick commands answered, and the
// end of the program cancels the checks instead of waiting for them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"
#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/facilities/updater/http_client.h"
#include "umbra/facilities/updater/updater_facility.h"
#include "umbra/framework/builder.h"
#include "update_server.h"

namespace updater_testing {
namespace {

using namespace std::chrono_literals;
using umbra::Json;

// Only the key "/index.html" has content, a minimal page; every other key is absent, and no files
// or hashes are listed.
class OnePage : public umbra::AppFileSource {
 public:
  void on_setup(umbra::AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const override {
    if (key != "/index.html") return std::nullopt;
    std::string page = "<!DOCTYPE html><title>Nalvio</title>";
    return std::vector<std::uint8_t>(page.begin(), page.end());
  }
  std::vector<umbra::FileView> list_files() const override { return {}; }
  std::vector<umbra::ContentHash> content_hashes_for(std::string_view) const override { return {}; }
};

// Answers that arrive on workers, in the order they came.
struct Answers {
  std::mutex mu;
  // Pairs of success flag and payload; mu is held because answers come from worker threads.
  std::vector<std::pair<bool, std::string>> got;
  void add(bool ok, std::string payload) {
    std::lock_guard lock(mu);
    got.emplace_back(ok, std::move(payload));
  }
  std::size_t size() {
    std::lock_guard lock(mu);
    return got.size();
  }
};

TEST(ServingUnderStalledChecks, PageFilesAndQuickCommandsAreAnsweredThenTheChecksAreCancelled) {
  Fixture& f = Fixture::get();
  f.server.take_requests();
  // Four times the hardware thread count, and never fewer than 16.
  const std::size_t stalled = 4 * std::max(4u, std::thread::hardware_concurrency());

  umbra::ApplicationContext ctx;
  ctx.config.product_name = "Nalvio";
  ctx.config.identifier = "app.nalvio.desktop.stalled-checks";
  ctx.config.origin = {"nalvio", "localhost"};
  ctx.package_info.name = "Nalvio";
  ctx.package_info.version = *umbra::SemVer::parse("1.153.0");
  umbra::WindowSettings main;
  main.title = "Nalvio";
  ctx.config.windows = {main};
  ctx.config.plugins["updater"] =
      Json{{"endpoints", {f.server.url("/trickle")}}, {"pubkey", f.key.pubkey()}};
  // The real permission catalogue, so each IPC call passes the same authority checks as in the
  // program.
  auto authority =
      nalvio::context::build_command_authority(nalvio::context::build_permission_catalogue());
  ASSERT_TRUE(authority);
  ctx.authority = std::make_shared<const umbra::CommandAuthority>(std::move(*authority));
  ctx.assets = std::make_shared<OnePage>();

  umbra::UpdaterOptions options;
  options.ca_file = f.server.ca_file();
  umbra::Builder builder;
  builder.plugin(umbra::make_updater_facility(options));
  // Every IPC message must carry this key.
  const std::string key = builder.command_key();
  auto backend = std::make_shared<umbra::TestBackend>();
  auto app = builder.build(std::move(ctx), umbra::borrow_backend(backend));
  ASSERT_TRUE(app);

  Answers checks, version;
  std::atomic<int> page_status{0};
  auto call = [&](umbra::TestBackend& b, const std::string& cmd, Answers& into) {
    umbra::IpcMessage m{
        Json{{"id", 1}, {"cmd", cmd}, {"args", Json::object()}, {"key", key}}.dump(),
        "nalvio://localhost/"};
    b.deliver_ipc(*b.window_by_label("main"), std::move(m), [&into, &b](bool ok, std::string p) {
      into.add(ok, std::move(p));
      // Wakes the loop so pump_until checks its predicate again after an answer from a worker.
      b.post([] {});  // wakes the loop
    });
  };
  // Lets the loop run until pred holds; false at the hang guard.
  auto pump = [](umbra::TestBackend& b, const std::function<bool()>& pred) {
    // The guard ends the pump after 120 seconds; returning pred() then tells the caller it never
    // held.
    auto guard = std::chrono::steady_clock::now() + 120s;
    b.pump_until([&] { return pred() || std::chrono::steady_clock::now() > guard; });
    return pred();
  };

  // Everything runs inside the loop so scheme and IPC requests are delivered as the program would
  // deliver them.
  backend->on_loop_start = [&](umbra::TestBackend& b) {
    for (std::size_t i = 0; i < stalled; ++i) call(b, "plugin:updater|check", checks);
    std::size_t seen = 0;
    EXPECT_TRUE(pump(b, [&] {
      // Counts /trickle requests across repeated pumps until every check is in flight at the
      // server.
      for (auto& r : f.server.take_requests()) seen += r["path"] == "/trickle";
      return seen == stalled;
    })) << "the checks did not all reach the server";

    // A scheme request for the page root; its status is stored and the loop woken.
    b.sink()->on_scheme_request(*b.window_by_label("main"), "nalvio://localhost/",
                                [&](umbra::SchemeResponse r) {
                                  page_status = r.status;
                                  b.post([] {});
                                });
    call(b, "plugin:app|version", version);
    EXPECT_TRUE(pump(b, [&] { return page_status != 0 && version.size() == 1; }))
        << "quick work waited behind the stalled checks";
    // No check has answered yet, so the page and version were served while all checks still hung.
    EXPECT_EQ(checks.size(), 0u);
    (*app)->handle().exit(0);
  };
  EXPECT_EQ((*app)->run(), 0);
  EXPECT_EQ(page_status, 200);
  ASSERT_EQ(version.size(), 1u);
  EXPECT_TRUE(version.got[0].first);
  // Every check was cancelled by the end of the program, and answered so.
  ASSERT_EQ(checks.size(), stalled);
  for (auto& [ok, payload] : checks.got) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(payload, umbra::updater::kTransferCancelled);
  }
}

}  // namespace
}  // namespace updater_testing
