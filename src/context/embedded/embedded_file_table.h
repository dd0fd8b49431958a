#pragma once
// The front-end files carried in the program image: a perfect-hash index over
// path keys, each file's Brotli stream, and the content-security hash lists.
// The table only points at read-only data; copying it copies pointers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/embedded/perfect_hash_map.h"
#include "umbra/assets/app_file_source.h"

namespace nalvio::context {

using umbra::ContentHash;

// The records below are what the generator emits: plain pointers and sizes,
// so that the compiler reads the table as data and calls or instantiates
// nothing per entry (a list of string_view and span initialisers costs it
// time that grows much faster than the list).

struct FileEntry {
  const char* key_chars;  // "/index.html", "/_app/env.js", ...
  std::size_t key_size;
  const std::uint8_t* data_bytes;  // complete Brotli stream of the file
  std::size_t data_size;

  static constexpr FileEntry over(std::string_view key, std::span<const std::uint8_t> data) {
    return {key.data(), key.size(), data.data(), data.size()};
  }
  constexpr std::string_view key() const { return {key_chars, key_size}; }
  constexpr std::span<const std::uint8_t> data() const { return {data_bytes, data_size}; }
};

// A content-security hash as the generator emits it.
struct StoredHash {
  ContentHash::Kind kind;
  const char* text_chars;
  std::size_t text_size;

  constexpr std::string_view text() const { return {text_chars, text_size}; }
  constexpr operator ContentHash() const { return {kind, text()}; }
};

// Hashes that belong to one HTML page alone.
struct PageHashEntry {
  const char* key_chars;
  std::size_t key_size;
  const StoredHash* hashes_data;
  std::size_t hashes_size;

  constexpr std::string_view key() const { return {key_chars, key_size}; }
  constexpr std::span<const StoredHash> hashes() const { return {hashes_data, hashes_size}; }
};

class EmbeddedFileTable final : public umbra::AppFileSource {
 public:
  EmbeddedFileTable() = default;
  EmbeddedFileTable(PerfectHashMap<FileEntry> files, std::span<const StoredHash> script_hashes,
                    PerfectHashMap<PageHashEntry> page_hashes)
      : files(files), script_hashes(script_hashes), page_hashes(page_hashes) {}

  void on_setup(umbra::AppHandle& app) override;
  std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const override;
  std::vector<umbra::FileView> list_files() const override;
  std::vector<ContentHash> content_hashes_for(std::string_view html_key) const override;

  PerfectHashMap<FileEntry> files;
  std::span<const StoredHash> script_hashes;
  PerfectHashMap<PageHashEntry> page_hashes;
};

// The table generated from the web build output at build time. Fills a
// descriptor of pointers and counts; does no other work.
EmbeddedFileTable make_embedded_file_table();

}  // namespace nalvio::context
