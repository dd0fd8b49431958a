#pragma once
// An embedded file table built in-process from given files, for tests,
// fuzzing and benchmarks. Owns the data the table's spans point at.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "context/embedded/embedded_file_table.h"
#include "tools/embedgen/table_build.h"

namespace nalvio::embedgen {

class InMemoryFileTable {
 public:
  static umbra::Result<std::unique_ptr<InMemoryFileTable>> build(const std::vector<WebFile>& files,
                                                                 int quality = 11);

  const context::EmbeddedFileTable& table() const { return table_; }
  const BuiltTable& built() const { return built_; }

  // Puts other stored bytes under `key` (to damage a stream); false if absent.
  bool replace_stored(std::string_view key, std::vector<std::uint8_t> bytes);

 private:
  InMemoryFileTable() = default;
  void point_table_at_storage();

  BuiltTable built_;
  std::vector<context::FileEntry> entries_;
  std::vector<context::StoredHash> script_hashes_;
  context::EmbeddedFileTable table_;
};

}  // namespace nalvio::embedgen
