/*
 * Tests build_perfect_hash against the runtime lookup. For several key counts, it checks that
 * every key sits in the slot that context::hash_table_key and context::displaced_slot compute for
 * it. It also checks that no keys give an empty layout, that a repeated key is refused by name,
 * and that one seed always gives one layout.
 */
#include "tools/embedgen/perfect_hash_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nalvio::embedgen {
namespace {

TEST(PerfectHashBuilder, PlacesEveryKeyWhereTheLookupLooks) {
  // 1 key gives one pair, 5 and 6 straddle the step from one pair to two, and 1000 makes a large
  // table.
  for (std::size_t n : {1u, 2u, 5u, 6u, 37u, 1000u}) {
    std::vector<std::string> owned;
    // Each i gives a different multiple of 7919, so all n keys are distinct.
    for (std::size_t i = 0; i < n; ++i) owned.push_back("/k" + std::to_string(i * 7919));
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    auto layout = build_perfect_hash(keys);
    ASSERT_TRUE(layout) << layout.error().message;
    // One displacement pair per five keys, rounded up: 6 keys give (6 + 4) / 5 = 2 pairs, and 1
    // key gives 1.
    ASSERT_EQ(layout->displacements.size(), (n + 4) / 5);
    ASSERT_EQ(layout->key_of_slot.size(), n);
    // n slots holding n distinct indices means key_of_slot is a permutation of the key indices, so
    // no key is placed twice or left out.
    std::set<std::size_t> placed(layout->key_of_slot.begin(), layout->key_of_slot.end());
    EXPECT_EQ(placed.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const context::KeyHash h = context::hash_table_key(keys[i], layout->hash_key);
      // The pair is picked by h.g modulo the pair count, and the slot comes from that pair over a
      // table of n slots; the index stored there must be the key's own.
      const auto d = layout->displacements[h.g % layout->displacements.size()];
      EXPECT_EQ(layout->key_of_slot[context::displaced_slot(h, d, static_cast<std::uint32_t>(n))],
                i);
    }
  }
}

TEST(PerfectHashBuilder, NoKeysGiveNoPairsAndDuplicatesAreRefused) {
  // Zero keys still succeed, and (0 + 4) / 5 gives zero pairs.
  auto empty = build_perfect_hash({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->displacements.empty());
  EXPECT_TRUE(empty->key_of_slot.empty());

  const std::vector<std::string_view> twice{"/a.js", "/b.js", "/a.js"};
  auto refused = build_perfect_hash(twice);
  ASSERT_FALSE(refused);
  // The error names the key that appears a second time.
  EXPECT_EQ(refused.error().message, "duplicate key: /a.js");
}

TEST(PerfectHashBuilder, SameSeedSameLayout) {
  const std::vector<std::string_view> keys{"/index.html", "/favicon.ico", "/_app/env.js",
                                           "/x",          "/y",           "/z"};
  auto a = build_perfect_hash(keys, 42), b = build_perfect_hash(keys, 42);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->hash_key, b->hash_key);
  EXPECT_EQ(a->key_of_slot, b->key_of_slot);
}

}  // namespace
}  // namespace nalvio::embedgen
