#pragma once
// SipHash with any number of compression (c) and finalisation (d) rounds.
// The file table's index uses SipHash-1-3 with 128-bit output; the generic
// form exists so the implementation can be checked against published vectors.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace nalvio::context {

// The 16 output bytes in output order (two little-endian 64-bit halves).
using SipHash128 = std::array<std::uint8_t, 16>;

std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t key0, std::uint64_t key1,
                        std::span<const std::uint8_t> bytes);
SipHash128 siphash128(int c_rounds, int d_rounds, std::uint64_t key0, std::uint64_t key1,
                      std::span<const std::uint8_t> bytes);

// The two 64-bit halves of SipHash-1-3-128: lo is the first output word, hi the second.
struct SipHashHalves {
  std::uint64_t lo;
  std::uint64_t hi;
};
SipHashHalves siphash13_128(std::uint64_t key0, std::uint64_t key1, std::string_view bytes);

}  // namespace nalvio::context
