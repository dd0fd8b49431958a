#pragma once
// Build-time search for a perfect-hash index (hash and displace): a hash key
// and one displacement pair per bucket of about five keys, such that the
// lookup sends every key to a slot of its own.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "context/embedded/perfect_hash_map.h"
#include "umbra/core/result.h"

namespace nalvio::embedgen {

struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<context::Displacement> displacements;
  std::vector<std::size_t> key_of_slot;  // key_of_slot[slot] is an index into the keys
};

inline constexpr std::size_t kKeysPerBucket = 5;
inline constexpr std::uint64_t kDefaultSeed = 0x6e616c76696f2d31ULL;

// Tries hash keys derived from `seed` until one admits a solution. Fails for
// duplicate keys, which no index can tell apart.
umbra::Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys,
                                                    std::uint64_t seed = kDefaultSeed);

}  // namespace nalvio::embedgen
