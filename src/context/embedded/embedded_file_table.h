#pragma once
// The front-end files carried in the program image: a perfect-hash index over
// path keys, each file's Brotli stream, and the content-security hash lists.
// The table only points at read-only data; copying it copies pointers.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/embedded/perfect_hash_map.h"
#include "umbra/assets/app_file_source.h"

namespace nalvio::context {

using umbra::ContentHash;

struct FileEntry {
  std::string_view key;                // "/index.html", "/_app/env.js", ...
  std::span<const std::uint8_t> data;  // complete Brotli stream of the file
};

// Hashes that belong to one HTML page alone.
struct PageHashEntry {
  std::string_view key;
  std::span<const ContentHash> hashes;
};

class EmbeddedFileTable final : public umbra::AppFileSource {
 public:
  EmbeddedFileTable() = default;
  EmbeddedFileTable(PerfectHashMap<FileEntry> files, std::span<const ContentHash> script_hashes,
                    PerfectHashMap<PageHashEntry> page_hashes)
      : files(files), script_hashes(script_hashes), page_hashes(page_hashes) {}

  void on_setup(umbra::AppHandle& app) override;
  std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const override;
  std::vector<umbra::FileView> list_files() const override;
  std::vector<ContentHash> content_hashes_for(std::string_view html_key) const override;

  PerfectHashMap<FileEntry> files;
  std::span<const ContentHash> script_hashes;
  PerfectHashMap<PageHashEntry> page_hashes;
};

// The table generated from the web build output at build time. Fills a
// descriptor of pointers and counts; does no other work.
EmbeddedFileTable make_embedded_file_table();

}  // namespace nalvio::context
