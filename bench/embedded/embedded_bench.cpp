// The embedded file table, each figure paired with its baseline in the same
// iterations: lookups on the full-size key set against a standard hash map
// over the same keys; serving against a bare decode of the same streams into
// buffers sized in advance, for a noisy picture (the best case for the output
// buffer's first size), a script and a style sheet that compress well, and
// every file of the real table once; and the cost of obtaining the table.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/paired.h"
#include "context/config/nalvio_config.h"
#include "context/embedded/embedded_file_table.h"
#include "tools/embedgen/in_memory_file_table.h"
#include "umbra/assets/serve_app_request.h"

namespace {

const std::string kOrigin = nalvio::context::app_origin().serialized();

// Counts every allocation in the process, so a benchmark can report how many
// happen per iteration.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// Not inlined, so that the compiler does not pair the malloc inside one with
// the free inside the other at a call site and warn about it.
__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using nalvio::context::EmbeddedFileTable;
using nalvio::context::FileEntry;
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

// Every key looked up once per side: the table's perfect hash against a
// standard hash map from the same keys to the same entries.
void lookup_paired(benchmark::State& state, std::vector<std::string> keys) {
  const auto& files = fixture_table().table().files;
  std::unordered_map<std::string_view, const FileEntry*> standard;
  for (const FileEntry& e : files.entries) standard.emplace(e.key(), &e);
  const std::vector<std::string_view> views(keys.begin(), keys.end());
  std::size_t found = 0;
  const std::size_t before = g_allocations.load();
  for (std::string_view k : views) found += files.find(k) != nullptr;
  state.counters["allocs_per_lookup"] =
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(views.size());
  bench::run_paired(
      state,
      [&] {
        for (std::string_view k : views) benchmark::DoNotOptimize(files.find(k));
      },
      [&] {
        for (std::string_view k : views) benchmark::DoNotOptimize(standard.find(k));
      },
      static_cast<std::int64_t>(views.size()));
  state.counters["hits"] = static_cast<double>(found);
}

void BM_LookupHit(benchmark::State& state) { lookup_paired(state, fixture_keys()); }
BENCHMARK(BM_LookupHit)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_LookupMiss(benchmark::State& state) {
  std::vector<std::string> keys = fixture_keys();
  for (std::string& k : keys) k.back() = static_cast<char>(k.back() ^ 1);
  lookup_paired(state, keys);
}
BENCHMARK(BM_LookupMiss)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);

std::uint64_t next_random(std::uint64_t& x) {
  x ^= x << 13, x ^= x >> 7, x ^= x << 17;
  return x;
}

// A picture the size of the largest one of a full build: a PNG signature, then
// noise with a zeroed run every so often, so it shrinks by a few percent.
std::vector<std::uint8_t> make_picture(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = (i % 2048) < 64 ? 0 : static_cast<std::uint8_t>(next_random(x));
  std::copy(std::begin(signature), std::end(signature), out.begin());
  return out;
}

// Minified-looking code or rules from a small vocabulary with varying
// numbers: they shrink by about three quarters and five sixths, like the web
// build's scripts and style sheets.
std::vector<std::uint8_t> make_text(std::size_t size, bool style) {
  static const char* const kWords[] = {
      "const", "let",    "function", "return", "import", "export", "await", "async",
      "class", "this",   "new",      "if",     "else",   "for",    "null",  "true",
      "value", "items",  "length",   "index",  "state",  "props",  "store", "render",
      "width", "height", "color",    "margin", "flex",   "grid",   "none",  "auto"};
  std::uint64_t x = style ? 0xC2B2AE3D27D4EB4FULL : 0x165667B19E3779F9ULL;
  std::string out;
  while (out.size() < size) {
    const char* a = kWords[next_random(x) % 32];
    const char* b = kWords[next_random(x) % 32];
    const std::uint64_t n = next_random(x);
    if (style) {
      out.append(".").append(a).append("-").append(std::to_string(n % 64));
      out.append("{").append(b).append(":").append(std::to_string(n % 24 * 4)).append("px}");
    } else {
      out.append(a).append(" ").append(b).append(std::to_string(n % 100)).append("=");
      out.append(kWords[n % 32]).append("(").append(std::to_string(n % 4096)).append(");");
    }
  }
  out.resize(size);
  return {out.begin(), out.end()};
}

struct ServedCase {
  const char* key;
  const char* type;
};
constexpr ServedCase kPicture{"/nalvio-app-banners.png", "image/png"};
constexpr ServedCase kScript{"/_app/immutable/chunks/big.js", "text/javascript"};
constexpr ServedCase kStyle{"/_app/immutable/assets/big.css", "text/css"};

const InMemoryFileTable& synthetic_table() {
  static const std::unique_ptr<InMemoryFileTable> table = [] {
    const std::string index = "<!DOCTYPE html><title>Nalvio</title>";
    std::vector<WebFile> files{{"/index.html", {index.begin(), index.end()}},
                               {kPicture.key, make_picture(1'818'230)},
                               {kScript.key, make_text(300'000, false)},
                               {kStyle.key, make_text(120'000, true)}};
    return std::move(InMemoryFileTable::build(files, 11).value());
  }();
  return *table;
}

// What the baseline does per file: one-shot decode into a buffer of the plain size.
struct BareDecode {
  std::span<const std::uint8_t> stream;
  std::vector<std::uint8_t> out;

  void operator()() {
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != out.size())
      std::abort();
    benchmark::DoNotOptimize(out.data());
  }
};

BareDecode bare_decode_of(const EmbeddedFileTable& table, std::string_view key) {
  const FileEntry* entry = table.files.find(key);
  const auto plain = table.open_file(key);
  if (entry == nullptr || !plain) std::abort();
  return {entry->data(), std::vector<std::uint8_t>(plain->size())};
}

void serve_paired(benchmark::State& state, ServedCase c) {
  const EmbeddedFileTable& table = synthetic_table().table();
  const std::string url = kOrigin + c.key;
  BareDecode bare = bare_decode_of(table, c.key);
  const std::size_t plain = bare.out.size();
  bench::run_paired(
      state,
      [&] {
        umbra::AppResponse r = umbra::serve_app_request(table, url, kOrigin);
        if (r.body.size() != plain || r.headers[1].second != c.type) std::abort();
        benchmark::DoNotOptimize(r.body.data());
      },
      bare);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
  state.counters["plain_bytes"] = static_cast<double>(plain);
  state.counters["stream_bytes"] = static_cast<double>(bare.stream.size());
}

void BM_ServePicture(benchmark::State& state) { serve_paired(state, kPicture); }
BENCHMARK(BM_ServePicture)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_ServeScript(benchmark::State& state) { serve_paired(state, kScript); }
BENCHMARK(BM_ServeScript)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_ServeStyleSheet(benchmark::State& state) { serve_paired(state, kStyle); }
BENCHMARK(BM_ServeStyleSheet)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Every file of the real table once per side, as the page's first load asks
// for them: small files, where the per-request work weighs most.
void BM_ServeEveryRealFile(benchmark::State& state) {
  const EmbeddedFileTable table = nalvio::context::make_embedded_file_table();
  std::vector<std::string> urls;
  std::vector<BareDecode> bare;
  std::size_t plain = 0;
  for (const FileEntry& e : table.files.entries) {
    urls.push_back(kOrigin + std::string(e.key()));
    bare.push_back(bare_decode_of(table, e.key()));
    plain += bare.back().out.size();
  }
  bench::run_paired(
      state,
      [&] {
        for (const std::string& url : urls) {
          umbra::AppResponse r = umbra::serve_app_request(table, url, kOrigin);
          if (r.status != 200) std::abort();
          benchmark::DoNotOptimize(r.body.data());
        }
      },
      [&] {
        for (BareDecode& b : bare) b();
      },
      static_cast<std::int64_t>(urls.size()));
  state.counters["files"] = static_cast<double>(urls.size());
  state.counters["plain_bytes"] = static_cast<double>(plain);
}
BENCHMARK(BM_ServeEveryRealFile)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same files through open_file alone: the table's part of serving them.
void BM_OpenEveryRealFile(benchmark::State& state) {
  const EmbeddedFileTable table = nalvio::context::make_embedded_file_table();
  std::vector<std::string_view> keys;
  std::vector<BareDecode> bare;
  for (const FileEntry& e : table.files.entries) {
    keys.push_back(e.key());
    bare.push_back(bare_decode_of(table, e.key()));
  }
  bench::run_paired(
      state,
      [&] {
        for (std::string_view key : keys) benchmark::DoNotOptimize(table.open_file(key));
      },
      [&] {
        for (BareDecode& b : bare) b();
      },
      static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_OpenEveryRealFile)
    ->UseManualTime()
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
