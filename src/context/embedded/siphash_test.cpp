/*
 * Checks the generic SipHash against fixed expected outputs for the 2-4 and 1-3 settings. It also
 * checks that the table's 1-3 halves equal the serialised 128-bit output read back as two
 * little-endian words.
 */
#include "context/embedded/siphash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace nalvio::context {
namespace {

// Key bytes 00 01 .. 0f, read as two little-endian words.
constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;
constexpr std::uint64_t kKey1 = 0x0f0e0d0c0b0a0908ULL;

// Produces the bytes 0, 1, 2 and so on, up to the requested length.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

// Writes two lowercase hex digits per byte in array order, matching how the expected strings are
// written.
std::string hex(const SipHash128& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

TEST(SipHash, MatchesPublishedVectors) {
  EXPECT_EQ(siphash64(2, 4, kKey0, kKey1, counting_bytes(15)), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(siphash64(2, 4, kKey0, kKey1, {}), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(hex(siphash128(2, 4, kKey0, kKey1, {})), "a3817f04ba25a8e66df67214c7550293");
  EXPECT_EQ(hex(siphash128(1, 3, kKey0, kKey1, {})), "e77ebcb22788a5befd62db6add303001");
}

TEST(SipHash, TableHashIsSipHash13WideSplitIntoHalves) {
  // Lengths around the 8-byte block edge exercise the tail handling.
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u}) {
    const auto bytes = counting_bytes(n);
    const SipHash128 wide = siphash128(1, 3, kKey0, kKey1, bytes);
    const SipHashHalves halves = siphash13_128(
        kKey0, kKey1, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Bytes 0-7 form lo and bytes 8-15 form hi, each read with byte i as the i-th lowest byte.
    std::uint64_t lo = 0, hi = 0;
    for (int i = 7; i >= 0; --i) {
      lo = (lo << 8) | wide[i];
      hi = (hi << 8) | wide[8 + i];
    }
    EXPECT_EQ(halves.lo, lo) << n;
    EXPECT_EQ(halves.hi, hi) << n;
  }
}

}  // namespace
}  // namespace nalvio::context
