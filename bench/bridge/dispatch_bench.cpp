#include <benchmark/benchmark.h>

#include "umbra/bridge/ipc_call.h"
#include "umbra/framework/bridge_test_app.h"

namespace {

using umbra::bridge_testing::BridgeApp;

void BM_ParseCall(benchmark::State& state) {
  const std::string body =
      R"({"id":42,"cmd":"plugin:window|is_maximized","args":{"label":"main"},"key":"0123456789abcdefghij"})";
  for (auto _ : state) benchmark::DoNotOptimize(umbra::parse_ipc_call(body));
}
BENCHMARK(BM_ParseCall);

// One granted call from the page's message to its answer, worker included.
void BM_DispatchVersion(benchmark::State& state) {
  BridgeApp app;
  app.run([&](umbra::TestBackend&, umbra::Manager&) {
    for (auto _ : state) benchmark::DoNotOptimize(app.call("plugin:app|version"));
  });
}
BENCHMARK(BM_DispatchVersion)->UseRealTime();

// A refused call is answered on the spot, without a worker.
void BM_DispatchRefused(benchmark::State& state) {
  BridgeApp app;
  app.run([&](umbra::TestBackend&, umbra::Manager&) {
    for (auto _ : state) benchmark::DoNotOptimize(app.call("plugin:window|set_title"));
  });
}
BENCHMARK(BM_DispatchRefused)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
