// Cost of building the application context, which the start sequence waits for.
#include <benchmark/benchmark.h>

#include "context/build_app_context.h"

static void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    auto ctx = nalvio::context::build_app_context(nalvio::context::make_embedded_file_table());
    benchmark::DoNotOptimize(ctx);
  }
}
BENCHMARK(BM_BuildAppContext)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
