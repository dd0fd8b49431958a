// Verification of a 100 MB download on its own, for both signature forms.
// The download itself is paired with curl's in download_bench.py.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "umbra/facilities/updater/minisign.h"

namespace {

using namespace umbra::updater;

// Decimal 100 MB, 10^8 bytes; the same count feeds the bytes-processed figure.
constexpr std::size_t kBig = 100u * 1000u * 1000u;

// A signature file in minisign's format over data, made with libsodium.
std::string base64(const unsigned char* p, std::size_t n) {
  // The buffer includes the NUL that sodium_bin2base64 writes, and pop_back removes it.
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// Data, keys and both signatures are built before the timed loop, so each iteration times only
// verify_update over the full buffer.
void verify(benchmark::State& state, bool prehashed) {
  // If libsodium fails to start, this returns before the loop runs.
  if (sodium_init() < 0) return;
  std::vector<std::uint8_t> data(kBig);
  randombytes_buf(data.data(), data.size());
  // 32 and 64 are libsodium's Ed25519 public-key, secret-key and signature sizes.
  unsigned char pk[32], sk[64], sig[64], global[64];
  crypto_sign_keypair(pk, sk);
  const std::string id = "benchkey";
  if (prehashed) {
    unsigned char hash[64];
    // Prehashed signs the 64-byte BLAKE2b hash, so the signature does not change however large the
    // data is.
    crypto_generichash(hash, 64, data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, hash, 64, sk);
  } else {
    crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
  }
  const std::string comment = "timestamp:0";
  // The global signature covers the 64 signature bytes followed by the trusted comment.
  std::string g(reinterpret_cast<char*>(sig), 64);
  g += comment;
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(g.data()), g.size(),
                       sk);
  // A 42-byte key line: the "Ed" tag, the 8-byte id and the 32-byte key.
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
  // Both texts are encoded a second time, which is how the updater settings and the manifest hold
  // them.
  std::string key_b64 =
      base64(reinterpret_cast<const unsigned char*>(key_file.data()), key_file.size());
  std::string sig_b64 =
      base64(reinterpret_cast<const unsigned char*>(sig_file.data()), sig_file.size());
  // A failed verification marks the run as skipped with the reader's message, so a bad signature
  // cannot pass as a fast one.
  for (auto _ : state) {
    auto s = verify_update(key_b64, sig_b64, data);
    if (!s) state.SkipWithError(s.error().message.c_str());
  }
  // Iterations times 10^8 bytes; for example, 5 iterations report 5 * 10^8 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}

void BM_Verify100MBPrehashed(benchmark::State& state) { verify(state, true); }
void BM_Verify100MBLegacy(benchmark::State& state) { verify(state, false); }

}  // namespace

// Each case is reported in milliseconds.
BENCHMARK(BM_Verify100MBPrehashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verify100MBLegacy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
