/*
 * Turns the walked files into table contents in three steps. First it lays out the perfect hash
 * over the keys. Then it compresses every file with Brotli on several threads. Finally it gathers
 * the entries in slot order by following key_of_slot, and takes SHA-256 hash texts of the ".js"
 * files in walk order. compress_all stores each result at its file's index, so build_table can
 * pair a stream with its key by index alone.
 */
#include "tools/embedgen/table_build.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>

#include "tools/embedgen/brotli_compress.h"
#include "tools/embedgen/content_hash_text.h"
#include "tools/embedgen/perfect_hash_builder.h"

namespace nalvio::embedgen {
namespace {

// Per-file results indexed like `files`; streams[i] is meaningful only when errors[i] is empty.
struct Compressed {
  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<std::string> errors;  // empty text: no error
};

// Each worker takes the next file index; results land in their own slots, so
// nothing but the counter is shared.
Compressed compress_all(const std::vector<WebFile>& files, int quality) {
  // Both vectors are sized up front, so workers only assign into existing elements and never
  // resize a shared vector.
  Compressed out{std::vector<std::vector<std::uint8_t>>(files.size()),
                 std::vector<std::string>(files.size())};
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // fetch_add hands out each index once; a worker stops at the first index past the end.
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      auto stream = brotli_compress(files[i].plain, quality);
      if (stream) {
        out.streams[i] = std::move(stream).value();
      } else {
        out.errors[i] = stream.error().message;
      }
    }
  };
  // From 1 to the number of files: never more threads than files, and at least one even with no
  // files or a hardware count of 0. For example, 8 cores and 3 files give 3.
  const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                    std::max<std::size_t>(files.size(), 1));
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
  // The calling thread is one of the workers, which is why only count - 1 threads are started.
  work();
  for (std::thread& t : threads) t.join();
  return out;
}

}  // namespace

umbra::Result<BuiltTable> build_table(const std::vector<WebFile>& files, int quality) {
  std::vector<std::string_view> keys;
  keys.reserve(files.size());
  for (const WebFile& f : files) keys.push_back(f.key);
  // The layout comes before compression, so a duplicate key fails without any file being
  // compressed.
  auto layout = build_perfect_hash(keys);
  if (!layout) return layout.error();

  auto compressed = compress_all(files, quality);
  BuiltTable table;
  table.hash_key = layout->hash_key;
  table.displacements = layout->displacements;
  table.entries.reserve(files.size());
  // Walking key_of_slot yields entries in slot order; the first failed compression met in that
  // order ends the build with its key in the message.
  for (std::size_t index : layout->key_of_slot) {
    if (!compressed.errors[index].empty()) {
      return umbra::make_error(files[index].key + ": " + compressed.errors[index]);
    }
    table.entries.push_back({files[index].key, std::move(compressed.streams[index])});
  }
  // Hashes are taken over the uncompressed bytes, in the order of `files`, not slot order.
  for (const WebFile& f : files) {
    if (f.key.ends_with(".js")) table.script_hashes.push_back(sha256_content_hash_text(f.plain));
  }
  return table;
}

}  // namespace nalvio::embedgen
