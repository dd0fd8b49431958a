/*
 * Builds one in-memory table from the 404 keys of a full web build. It checks that the
 * perfect-hash map puts each key on a distinct slot, rejects near misses, and skips hashing
 * entirely when a map is empty.
 */
#include "context/embedded/perfect_hash_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/embedgen/in_memory_file_table.h"

namespace nalvio::context {
namespace {

// The key list of the full web build, kept as the project's own test data.
const char* const kKeysFile = NALVIO_FIXTURES_DIR "/embedded-keys.txt";

// A missing fixture file reads as no keys; SetUp then fails on the key count rather than here.
std::vector<std::string> fixture_keys() {
  std::ifstream in(kKeysFile);
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) keys.push_back(line);
  }
  return keys;
}

// The 404 keys of a full build, each with a small synthetic content; built
// once for all cases.
const embedgen::InMemoryFileTable* fixture_table() {
  // The function-local static builds the table on first use only; a failed build is kept as
  // nullptr, which SetUp reports.
  static const std::unique_ptr<embedgen::InMemoryFileTable> table = [] {
    std::vector<embedgen::WebFile> files;
    for (const std::string& key : fixture_keys()) {
      const std::string text = "contents of " + key;
      files.push_back({key, {text.begin(), text.end()}});
    }
    auto built = embedgen::InMemoryFileTable::build(files, 1);
    return built ? std::move(built).value() : nullptr;
  }();
  return table.get();
}

class FixtureTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::ifstream(kKeysFile).good()) << "cannot read the fixture " << kKeysFile;
    ASSERT_EQ(keys_.size(), 404u);
    ASSERT_NE(fixture_table(), nullptr);
  }
  const EmbeddedFileTable& table() const { return fixture_table()->table(); }
  const PerfectHashMap<FileEntry>& files() const { return table().files; }
  // This member is initialised at construction, before SetUp runs its checks.
  const std::vector<std::string> keys_ = fixture_keys();
};

TEST_F(FixtureTable, EveryKeyLandsOnItsOwnSlot) {
  ASSERT_EQ(keys_.size(), 404u);
  // 81 displacements for 404 keys is one per five keys, rounded up: (404 + 4) / 5.
  EXPECT_EQ(files().displacements.size(), 81u);
  ASSERT_EQ(files().entries.size(), 404u);
  std::set<const FileEntry*> slots;
  for (const std::string& key : keys_) {
    const FileEntry* entry = files().find(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(entry->key(), key);
    slots.insert(entry);
  }
  // 404 distinct entry pointers over 404 entries show that no two keys share a slot.
  EXPECT_EQ(slots.size(), 404u);
  const auto plain = table().open_file("/_app/env.js");
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "contents of /_app/env.js");
}

TEST_F(FixtureTable, KeysOneByteOffMiss) {
  for (const std::string& key : keys_) {
    std::string last = key, first = key, upper = key;
    last.back() = static_cast<char>(last.back() + 1);
    first[1] = static_cast<char>(first[1] ^ 0x01);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& near :
         {last, first, key.substr(0, key.size() - 1), key + "x", key + "/"}) {
      EXPECT_EQ(files().find(near), nullptr) << near;
    }
    // A key with no letters upper-cases to itself, and that key must still be found, so it is
    // skipped here.
    if (upper != key) {
      EXPECT_EQ(files().find(upper), nullptr) << upper;
    }
  }
  EXPECT_EQ(files().find(""), nullptr);
  EXPECT_EQ(table().open_file("/missing.js"), std::nullopt);
}

// The page map of this table is empty, so find_with must return before it calls the hash, and the
// counter stays at 0.
TEST_F(FixtureTable, EmptyMapMissesWithoutHashing) {
  int hashed = 0;
  auto counting = [&](std::string_view key) {
    ++hashed;
    return hash_table_key(key, files().hash_key);
  };
  const PerfectHashMap<PageHashEntry>& pages = table().page_hashes;
  EXPECT_EQ(pages.find_with("/index.html", counting), nullptr);
  EXPECT_EQ(pages.find("/index.html"), nullptr);
  EXPECT_EQ(hashed, 0);
  // The same seam on the file map does hash, exactly once per lookup.
  EXPECT_NE(files().find_with("/index.html", counting), nullptr);
  EXPECT_EQ(hashed, 1);
}

// 0xFFFFFFFE is 4294967294, which leaves remainder 2 modulo 7, so the key lands on slot 2.
TEST(PerfectHashMap, SlotArithmeticWrapsAt32Bits) {
  const KeyHash h{0, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // (2 + 0xFFFFFFFF * 3 + 0xFFFFFFFF) mod 2^32 = 0xFFFFFFFE, then mod 7.
  EXPECT_EQ(displaced_slot(h, {3, 2}, 7), 0xFFFFFFFEu % 7);
}

}  // namespace
}  // namespace nalvio::context
