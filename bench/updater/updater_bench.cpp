// The updater's download and verification speed and memory.
// Run through run_updater_bench.sh, which starts the local HTTPS server and
// passes UPDATER_BENCH_BASE (https://127.0.0.1:<port>) and UPDATER_BENCH_CA.
// The server holds /big.bin (100 MB); /nolength/big.bin omits Content-Length.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "umbra/facilities/updater/minisign.h"
#include "umbra/facilities/updater/update_download.h"

namespace {

using namespace umbra::updater;

constexpr std::size_t kBig = 100u * 1000u * 1000u;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

TransportPolicy policy() {
  TransportPolicy p;
  p.ca_file = env("UPDATER_BENCH_CA");
  return p;
}

// Peak resident memory in bytes since the last reset.
long peak_rss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  return 0;
}
long current_rss() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  return 0;
}
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void download(benchmark::State& state, const std::string& path) {
  if (env("UPDATER_BENCH_BASE").empty()) {
    state.SkipWithError("run through run_updater_bench.sh");
    return;
  }
  const std::string url = env("UPDATER_BENCH_BASE") + path;
  double worst_ratio = 0;
  for (auto _ : state) {
    reset_peak_rss();
    long before = current_rss();
    auto bytes = download_update(url, {}, policy(), [](const umbra::Json&) {});
    long growth = peak_rss() - before;
    if (!bytes || bytes->size() != kBig) {
      state.SkipWithError(bytes ? "short download" : bytes.error().message.c_str());
      return;
    }
    worst_ratio =
        std::max(worst_ratio, static_cast<double>(growth) / static_cast<double>(bytes->size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
  state.counters["peak_rss_growth_per_byte"] = worst_ratio;
}

void BM_UpdaterDownload(benchmark::State& state) { download(state, "/big.bin"); }
void BM_UpdaterDownloadWithoutLength(benchmark::State& state) {
  download(state, "/nolength/big.bin");
}

// The same file fetched by the curl command, for comparison.
void BM_CurlCommand(benchmark::State& state) {
  if (env("UPDATER_BENCH_BASE").empty()) {
    state.SkipWithError("run through run_updater_bench.sh");
    return;
  }
  const std::string cmd = "curl -s -f --cacert " + env("UPDATER_BENCH_CA") + " -o /dev/null " +
                          env("UPDATER_BENCH_BASE") + "/big.bin";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}

// A signature file in minisign's format over data, made with libsodium.
std::string base64(const unsigned char* p, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

void verify(benchmark::State& state, bool prehashed) {
  if (sodium_init() < 0) return;
  std::vector<std::uint8_t> data(kBig);
  randombytes_buf(data.data(), data.size());
  unsigned char pk[32], sk[64], sig[64], global[64];
  crypto_sign_keypair(pk, sk);
  const std::string id = "benchkey";
  if (prehashed) {
    unsigned char hash[64];
    crypto_generichash(hash, 64, data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, hash, 64, sk);
  } else {
    crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
  }
  const std::string comment = "timestamp:0";
  std::string g(reinterpret_cast<char*>(sig), 64);
  g += comment;
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(g.data()), g.size(),
                       sk);
  std::string key_line = std::string("Ed") + id + std::string(reinterpret_cast<char*>(pk), 32);
  std::string sig_line =
      std::string(prehashed ? "ED" : "Ed") + id + std::string(reinterpret_cast<char*>(sig), 64);
  std::string key_file =
      "untrusted comment: k\n" +
      base64(reinterpret_cast<const unsigned char*>(key_line.data()), key_line.size()) + "\n";
  std::string sig_file =
      "untrusted comment: s\n" +
      base64(reinterpret_cast<const unsigned char*>(sig_line.data()), sig_line.size()) +
      "\ntrusted comment: " + comment + "\n" + base64(global, 64) + "\n";
  std::string key_b64 =
      base64(reinterpret_cast<const unsigned char*>(key_file.data()), key_file.size());
  std::string sig_b64 =
      base64(reinterpret_cast<const unsigned char*>(sig_file.data()), sig_file.size());
  for (auto _ : state) {
    auto s = verify_update(key_b64, sig_b64, data);
    if (!s) state.SkipWithError(s.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}

void BM_Verify100MBPrehashed(benchmark::State& state) { verify(state, true); }
void BM_Verify100MBLegacy(benchmark::State& state) { verify(state, false); }

}  // namespace

BENCHMARK(BM_UpdaterDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_UpdaterDownloadWithoutLength)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Verify100MBPrehashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verify100MBLegacy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
