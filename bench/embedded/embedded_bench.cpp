// Lookup cost on the full-size key set, serving the largest picture against a
// bare decode of the same stream, and the cost of obtaining the table.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "context/config/app_config.h"
#include "context/embedded/embedded_file_table.h"
#include "tools/embedgen/in_memory_file_table.h"
#include "umbra/assets/serve_app_request.h"

namespace {

// Counts every allocation in the process, so a benchmark can report how many
// happen per iteration.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using nalvio::embedgen::InMemoryFileTable;
using nalvio::embedgen::WebFile;

std::vector<std::string> fixture_keys() {
  const char* const path = NALVIO_FIXTURES_DIR "/embedded-keys.txt";
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "embedded_bench: cannot read the fixture %s\n", path);
    std::exit(1);
  }
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) keys.push_back(line);
  }
  return keys;
}

const InMemoryFileTable& fixture_table() {
  static const std::unique_ptr<InMemoryFileTable> table = [] {
    std::vector<WebFile> files;
    for (const std::string& key : fixture_keys()) files.push_back({key, {key.begin(), key.end()}});
    return std::move(InMemoryFileTable::build(files, 1).value());
  }();
  return *table;
}

void BM_LookupHit(benchmark::State& state) {
  const auto& files = fixture_table().table().files;
  const std::vector<std::string> keys = fixture_keys();
  std::size_t i = 0;
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(files.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.counters["allocs_per_lookup"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LookupHit)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LookupMiss(benchmark::State& state) {
  const auto& files = fixture_table().table().files;
  std::vector<std::string> keys = fixture_keys();
  for (std::string& k : keys) k.back() = static_cast<char>(k.back() ^ 1);
  std::size_t i = 0;
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(files.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.counters["allocs_per_lookup"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LookupMiss)->Repetitions(9)->ReportAggregatesOnly(true);

// A picture the size of the largest one of a full build: a PNG signature, then
// noise with a zeroed run every so often, so it shrinks by a few percent.
constexpr std::size_t kPictureSize = 1'818'230;
constexpr const char* kPictureKey = "/nalvio-app-banners.png";

std::vector<std::uint8_t> make_picture() {
  std::vector<std::uint8_t> out(kPictureSize);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < out.size(); ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    out[i] = (i % 2048) < 64 ? 0 : static_cast<std::uint8_t>(x);
  }
  std::copy(std::begin(signature), std::end(signature), out.begin());
  return out;
}

const InMemoryFileTable& picture_table() {
  static const std::unique_ptr<InMemoryFileTable> table = [] {
    const std::string index = "<!DOCTYPE html><title>Nalvio</title>";
    std::vector<WebFile> files{{"/index.html", {index.begin(), index.end()}},
                               {kPictureKey, make_picture()}};
    return std::move(InMemoryFileTable::build(files, 11).value());
  }();
  return *table;
}

void BM_ServeLargePicture(benchmark::State& state) {
  const auto& table = picture_table().table();
  const std::string origin = nalvio::context::app_origin().serialized();
  const std::string url = origin + kPictureKey;
  for (auto _ : state) {
    umbra::AppResponse r = umbra::serve_app_request(table, url, origin);
    if (r.body.size() != kPictureSize || r.headers[1].second != "image/png")
      state.SkipWithError("wrong answer");
    benchmark::DoNotOptimize(r.body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureSize));
  state.counters["stream_bytes"] = static_cast<double>(table.files.find(kPictureKey)->data.size());
}
BENCHMARK(BM_ServeLargePicture)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The floor: one-shot decode of the same stream into a buffer sized in advance.
void BM_BareDecodeLargePicture(benchmark::State& state) {
  const auto* entry = picture_table().table().files.find(kPictureKey);
  std::vector<std::uint8_t> out(kPictureSize);
  for (auto _ : state) {
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(entry->data.size(), entry->data.data(), &size, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != kPictureSize) {
      state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureSize));
}
BENCHMARK(BM_BareDecodeLargePicture)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_MakeEmbeddedFileTable(benchmark::State& state) {
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    auto table = nalvio::context::make_embedded_file_table();
    benchmark::DoNotOptimize(&table);
  }
  state.counters["allocs"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MakeEmbeddedFileTable)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
