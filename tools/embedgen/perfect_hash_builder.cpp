/*
 * Searches for a hash-and-displace index over distinct string keys. build_perfect_hash draws hash
 * keys in turn from a seeded generator and gives each to try_hash_key. That function splits the
 * keys into buckets of about kKeysPerBucket by the g part of their hash. It then tries
 * displacement pairs per bucket, largest bucket first, until every key lands in its own slot.
 * There are exactly as many slots as keys, and the same seed and key order always give the same
 * layout.
 */
#include "tools/embedgen/perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_set>

namespace nalvio::embedgen {
namespace {

using context::Displacement;
using context::KeyHash;

// After this many hash keys the search gives up with an error.
constexpr int kMaxHashKeys = 10000;

// Advances the state on every call, so a seed fixes the whole sequence of hash keys tried.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// One attempt with a fixed hash key; none if some bucket finds no free pair.
std::optional<PerfectHashLayout> try_hash_key(std::span<const std::string_view> keys,
                                              std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  // Rounds up: 12 keys give 3 buckets and 12 slots.
  const std::size_t pair_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  const auto n32 = static_cast<std::uint32_t>(n);

  std::vector<KeyHash> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(pair_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = context::hash_table_key(keys[i], hash_key);
    buckets[hashes[i].g % pair_count].push_back(i);
  }
  // Largest buckets first, while most slots are still free.
  std::vector<std::size_t> order(pair_count);
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps equal-sized buckets in index order, so the result stays deterministic.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  PerfectHashLayout layout;
  layout.hash_key = hash_key;
  layout.displacements.assign(pair_count, Displacement{0, 0});
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  layout.key_of_slot.assign(n, kFree);

  // try_mark[slot] == generation: taken by the bucket being placed.
  std::vector<std::uint64_t> try_mark(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::uint32_t> slots;

  for (std::size_t b : order) {
    const std::vector<std::size_t>& bucket = buckets[b];
    if (bucket.empty()) continue;
    bool placed = false;
    // Tries every pair in [0, n) × [0, n), up to n² trials per bucket, before this hash key is
    // abandoned.
    for (std::uint32_t d1 = 0; d1 < n32 && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n32 && !placed; ++d2) {
        ++generation;
        slots.clear();
        bool fits = true;
        for (std::size_t k : bucket) {
          const std::uint32_t slot = context::displaced_slot(hashes[k], {d1, d2}, n32);
          if (layout.key_of_slot[slot] != kFree || try_mark[slot] == generation) {
            fits = false;
            break;
          }
          try_mark[slot] = generation;
          slots.push_back(slot);
        }
        // Slots marked by a failed trial carry an old generation and count as free again.
        if (!fits) continue;
        layout.displacements[b] = {d1, d2};
        for (std::size_t i = 0; i < bucket.size(); ++i) layout.key_of_slot[slots[i]] = bucket[i];
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace

umbra::Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys,
                                                    std::uint64_t seed) {
  std::unordered_set<std::string_view> seen;
  for (std::string_view key : keys) {
    if (!seen.insert(key).second) return umbra::make_error("duplicate key: " + std::string(key));
  }
  std::uint64_t state = seed;
  // With no keys, one value is still drawn for the hash key, and the layout has no buckets or
  // slots.
  if (keys.empty()) return PerfectHashLayout{splitmix64(state), {}, {}};
  for (int attempt = 0; attempt < kMaxHashKeys; ++attempt) {
    if (auto layout = try_hash_key(keys, splitmix64(state))) return std::move(*layout);
  }
  return umbra::make_error("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace nalvio::embedgen
