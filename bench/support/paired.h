#pragma once
// Times the project and its baseline in the same iteration, alternating which
// goes first (A B, B A, ...), so that both see the same machine. The
// benchmark's own time is the project's; the counters give both sides and
// their ratio. Register such benchmarks with UseManualTime().
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace bench {

template <class Project, class Baseline>
void run_paired(benchmark::State& state, Project&& project, Baseline&& baseline,
                std::int64_t items_per_side = 1) {
  using Clock = std::chrono::steady_clock;
  auto timed = [](auto& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double ours = 0, theirs = 0;
  std::int64_t round = 0;
  for (auto _ : state) {
    double a, b;
    if (round++ % 2 == 0) {
      a = timed(project);
      b = timed(baseline);
    } else {
      b = timed(baseline);
      a = timed(project);
    }
    state.SetIterationTime(a);
    ours += a;
    theirs += b;
  }
  if (round == 0) return;
  const double per_item = 1e9 / static_cast<double>(round * items_per_side);
  state.counters["project_ns"] = ours * per_item;
  state.counters["baseline_ns"] = theirs * per_item;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.SetItemsProcessed(round * items_per_side);
}

}  // namespace bench
