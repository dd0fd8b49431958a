// One access check of the main window's grants: a granted call and a refused one.
#include <benchmark/benchmark.h>

#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"

namespace {

using nalvio::context::build_command_authority;
using nalvio::context::build_permission_catalogue;

void BM_CheckGranted(benchmark::State& state) {
  const auto authority = build_command_authority(build_permission_catalogue()).value();
  const umbra::CallSite site{"main", "main", umbra::Origin::local()};
  for (auto _ : state) {
    auto decision = authority.resolve("plugin:window|minimize", site);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckGranted);

void BM_CheckRefused(benchmark::State& state) {
  const auto authority = build_command_authority(build_permission_catalogue()).value();
  const umbra::CallSite site{"main", "main", umbra::Origin::local()};
  for (auto _ : state) {
    auto decision = authority.resolve("plugin:window|set_title", site);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_CheckRefused);

void BM_ClassifyOrigin(benchmark::State& state) {
  for (auto _ : state) {
    auto origin = umbra::classify_origin("nalvio://localhost/index.html");
    benchmark::DoNotOptimize(origin);
  }
}
BENCHMARK(BM_ClassifyOrigin);

}  // namespace

BENCHMARK_MAIN();
