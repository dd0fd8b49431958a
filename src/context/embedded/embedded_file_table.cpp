/*
 * Serves the generated file table to the app framework. open_file finds the key through the
 * perfect-hash map and decompresses its Brotli stream. list_files hands out the stored compressed
 * bytes without decoding them. content_hashes_for joins the shared script hashes with any hashes
 * stored for that page.
 */
#include "context/embedded/embedded_file_table.h"

#include "context/embedded/brotli_stream.h"

namespace nalvio::context {

void EmbeddedFileTable::on_setup(umbra::AppHandle&) {}

std::optional<std::vector<std::uint8_t>> EmbeddedFileTable::open_file(std::string_view key) const {
  const FileEntry* entry = files.find(key);
  if (entry == nullptr) return std::nullopt;
  // A missing key and a damaged stream both give nullopt.
  return brotli_decompress(entry->data());
}

std::vector<umbra::FileView> EmbeddedFileTable::list_files() const {
  std::vector<umbra::FileView> out;
  out.reserve(files.entries.size());
  for (const FileEntry& e : files.entries) out.push_back({e.key(), e.data()});
  return out;
}

std::vector<ContentHash> EmbeddedFileTable::content_hashes_for(std::string_view html_key) const {
  std::vector<ContentHash> out(script_hashes.begin(), script_hashes.end());
  if (const PageHashEntry* page = page_hashes.find(html_key)) {
    const std::span<const StoredHash> own = page->hashes();
    out.insert(out.end(), own.begin(), own.end());
  }
  return out;
}

}  // namespace nalvio::context
