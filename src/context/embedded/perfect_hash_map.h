#pragma once
// A read-only map whose index was computed at build time (hash and displace):
// a lookup is one SipHash-1-3 pass, one displacement fetch and one key compare.
#include <cstdint>
#include <span>
#include <string_view>

#include "context/embedded/siphash.h"

namespace nalvio::context {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three 32-bit parts of a key's hash that choose its pair and its slot.
struct KeyHash {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

inline KeyHash hash_key_parts(SipHashHalves h) {
  return {static_cast<std::uint32_t>(h.lo >> 32), static_cast<std::uint32_t>(h.lo),
          static_cast<std::uint32_t>(h.hi)};
}

inline KeyHash hash_table_key(std::string_view key, std::uint64_t hash_key) {
  return hash_key_parts(siphash13_128(0, hash_key, key));
}

// Wraps at 2^32 on purpose: the generator relies on the same arithmetic.
inline std::uint32_t displaced_slot(const KeyHash& h, Displacement d, std::uint32_t entry_count) {
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;
  return mixed % entry_count;
}

// T has a `key()` member giving the stored key.
template <class T>
struct PerfectHashMap {
  std::span<const Displacement> displacements;
  std::span<const T> entries;  // slot order, one slot per key
  std::uint64_t hash_key = 0;

  const T* find(std::string_view key) const {
    return find_with(key, [this](std::string_view k) { return hash_table_key(k, hash_key); });
  }

  // `hash` maps a key to its KeyHash; a seam so that tests can see whether hashing happens.
  template <class Hash>
  const T* find_with(std::string_view key, Hash&& hash) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    const KeyHash h = hash(key);
    const Displacement d = displacements[h.g % displacements.size()];
    const T& entry = entries[displaced_slot(h, d, static_cast<std::uint32_t>(entries.size()))];
    return entry.key() == key ? &entry : nullptr;
  }
};

}  // namespace nalvio::context
