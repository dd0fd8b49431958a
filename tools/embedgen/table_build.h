#pragma once
// Turns the walked web build into the table's contents: compressed entries in
// slot order, the hash key and pairs, and the script hash texts in walk order.
#include <cstdint>
#include <string>
#include <vector>

#include "context/embedded/perfect_hash_map.h"
#include "tools/embedgen/web_build_walk.h"
#include "umbra/core/result.h"

namespace nalvio::embedgen {

struct BuiltFile {
  std::string key;
  std::vector<std::uint8_t> compressed;
};

struct BuiltTable {
  std::uint64_t hash_key = 0;
  std::vector<context::Displacement> displacements;
  std::vector<BuiltFile> entries;          // slot order
  std::vector<std::string> script_hashes;  // one per ".js" file, walk order
};

// Compresses on all cores; `quality` is Brotli's 0..11.
umbra::Result<BuiltTable> build_table(const std::vector<WebFile>& files, int quality = 11);

}  // namespace nalvio::embedgen
