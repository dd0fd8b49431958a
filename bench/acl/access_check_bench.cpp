// The access check as the dispatcher runs it on every call: the calling
// frame's origin classified from its URL, then the grant resolution, over the
// names the web application really sends and the refusals the bridge meets.
// Paired with the least any check by name costs: one lookup of the name in a
// standard hash set of the granted names.
#include <benchmark/benchmark.h>

#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "bench/support/paired.h"
#include "context/config/nalvio_config.h"
#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"
#include "umbra/acl/page_origin.h"

namespace {

using nalvio::context::build_command_authority;
using nalvio::context::build_permission_catalogue;

// Every command the page library (web/build/_app/immutable/chunks/umbra-api.js)
// and the bridge's own page script send.
constexpr std::string_view kSent[] = {
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|umbra_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "plugin:window|close",
    "plugin:window|inner_size",
    "plugin:window|is_maximized",
    "plugin:window|minimize",
    "plugin:window|start_dragging",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
    "plugin:window|internal_toggle_maximize",
    "plugin:__umbra|fetch_channel_data",
};

// Calls the grants refuse: commands no page of ours may use, a name that
// differs in case, and a facility that does not exist.
constexpr std::string_view kRefused[] = {
    "plugin:window|set_title", "plugin:process|exit", "plugin:log|log",
    "plugin:window|Minimize",  "plugin:shell|open",
};

// The frames calls come from: the page's root and client-side routes.
constexpr std::string_view kFrames[] = {
    "nalvio://localhost/",
    "nalvio://localhost/ventas/nueva",
    "nalvio://localhost/inventario?tab=2#top",
};

struct Call {
  std::string_view name;
  std::string_view frame;
};

std::vector<Call> real_mix() {
  std::vector<Call> calls;
  std::size_t i = 0;
  for (std::string_view n : kSent) calls.push_back({n, kFrames[i++ % std::size(kFrames)]});
  for (std::string_view n : kRefused) calls.push_back({n, kFrames[i++ % std::size(kFrames)]});
  return calls;
}

void BM_CheckAsDispatched(benchmark::State& state) {
  const auto authority = build_command_authority(build_permission_catalogue()).value();
  const std::vector<Call> calls = real_mix();
  const umbra::AppOrigin own = nalvio::context::app_origin();
  std::unordered_set<std::string_view> granted;
  std::size_t refused = 0;
  for (const Call& c : calls) {
    const umbra::CallSite site{"main", "main", umbra::classify_origin(c.frame, own)};
    if (std::holds_alternative<umbra::Refused>(authority.resolve(c.name, site)))
      ++refused;
    else
      granted.insert(c.name);
  }
  bench::run_paired(
      state,
      [&] {
        for (const Call& c : calls) {
          auto decision = authority.resolve(
              c.name, umbra::CallSite{"main", "main", umbra::classify_origin(c.frame, own)});
          benchmark::DoNotOptimize(decision);
        }
      },
      [&] {
        for (const Call& c : calls) benchmark::DoNotOptimize(granted.find(c.name));
      },
      static_cast<std::int64_t>(calls.size()));
  state.counters["granted"] = static_cast<double>(calls.size() - refused);
  state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_CheckAsDispatched)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
