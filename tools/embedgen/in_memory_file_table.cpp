/*
 * Builds a file table with build_table and keeps all its bytes inside the object. The table's
 * entries, script hashes and lookup map are then made to refer into that storage. Whenever stored
 * bytes change, point_table_at_storage rebuilds those references.
 */
#include "tools/embedgen/in_memory_file_table.h"

namespace nalvio::embedgen {

umbra::Result<std::unique_ptr<InMemoryFileTable>> InMemoryFileTable::build(
    const std::vector<WebFile>& files, int quality) {
  auto built = build_table(files, quality);
  if (!built) return built.error();
  // Held behind unique_ptr, the object stays at one heap address, so the references into its own
  // members stay put.
  std::unique_ptr<InMemoryFileTable> t(new InMemoryFileTable());
  t->built_ = std::move(built).value();
  t->point_table_at_storage();
  return t;
}

void InMemoryFileTable::point_table_at_storage() {
  entries_.clear();
  for (const BuiltFile& f : built_.entries)
    entries_.push_back(context::FileEntry::over(f.key, f.compressed));
  script_hashes_.clear();
  for (const std::string& text : built_.script_hashes) {
    script_hashes_.push_back({context::ContentHash::Kind::Script, text.data(), text.size()});
  }
  // The page-hash map is left empty, with only the hash key set.
  table_ = context::EmbeddedFileTable(
      context::PerfectHashMap<context::FileEntry>{built_.displacements, entries_, built_.hash_key},
      script_hashes_, context::PerfectHashMap<context::PageHashEntry>{{}, {}, built_.hash_key});
}

// Only the first entry whose key matches is replaced. If none matches, nothing changes and false
// is returned.
bool InMemoryFileTable::replace_stored(std::string_view key, std::vector<std::uint8_t> bytes) {
  for (BuiltFile& f : built_.entries) {
    if (f.key == key) {
      f.compressed = std::move(bytes);
      point_table_at_storage();
      return true;
    }
  }
  return false;
}

}  // namespace nalvio::embedgen
