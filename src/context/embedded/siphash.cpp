/*
 * Implements SipHash over a four-word state. compress mixes the key into the state, then absorbs
 * the input as little-endian 64-bit words and a final word that holds the tail bytes and the
 * length; the caller finalises. The 64-bit form finalises once. The 128-bit form marks v1 before
 * absorbing and finalises twice, continuing from the state left by the first word to get the
 * second. siphash13_128 fixes one compression round and three finalisation rounds and returns both
 * words without serialising them.
 */
#include "context/embedded/siphash.h"

#include <bit>

namespace nalvio::context {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }
  void absorb(std::uint64_t m, int c_rounds) {
    v3 ^= m;
    rounds(c_rounds);
    v0 ^= m;
  }
};

// Builds the value from p[7] down to p[0], so p[0] ends up in the lowest byte whatever the host
// byte order.
std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Initialises, absorbs the message and its final length block; the caller finalises.
State compress(int c_rounds, std::uint64_t k0, std::uint64_t k1, const std::uint8_t* data,
               std::size_t size, bool wide) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  if (wide) s.v1 ^= 0xee;
  // For 13 input bytes, full is 8: one whole word is absorbed and five bytes go to the tail.
  const std::size_t full = size - size % 8;
  for (std::size_t i = 0; i < full; i += 8) s.absorb(load_le64(data + i), c_rounds);
  // Only the low 8 bits of the length are kept, in the top byte. An empty input still absorbs this
  // word, which is then 0.
  std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
  for (std::size_t i = 0; i < size % 8; ++i)
    last |= static_cast<std::uint64_t>(data[full + i]) << (8 * i);
  s.absorb(last, c_rounds);
  return s;
}

void store_le64(std::uint64_t v, std::uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

SipHashHalves finish128(State s, int d_rounds) {
  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  const std::uint64_t lo = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  const std::uint64_t hi = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {lo, hi};
}

}  // namespace

std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t key0, std::uint64_t key1,
                        std::span<const std::uint8_t> bytes) {
  State s = compress(c_rounds, key0, key1, bytes.data(), bytes.size(), false);
  s.v2 ^= 0xff;
  s.rounds(d_rounds);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

SipHash128 siphash128(int c_rounds, int d_rounds, std::uint64_t key0, std::uint64_t key1,
                      std::span<const std::uint8_t> bytes) {
  const SipHashHalves h =
      finish128(compress(c_rounds, key0, key1, bytes.data(), bytes.size(), true), d_rounds);
  SipHash128 out{};
  store_le64(h.lo, out.data());
  store_le64(h.hi, out.data() + 8);
  return out;
}

SipHashHalves siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return finish128(compress(1, key0, key1, data, bytes.size(), true), 3);
}

}  // namespace nalvio::context
