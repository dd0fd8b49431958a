// Damaged Brotli streams behind a real key: open_file must give the plain
// bytes for an intact stream and none or some bytes otherwise, never a crash.
// Input: [entry index][cut lo][cut hi] then (position lo, position hi, xor) triples.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "context/embedded/brotli_stream.h"
#include "context/embedded/embedded_file_table.h"

using nalvio::context::Displacement;
using nalvio::context::EmbeddedFileTable;
using nalvio::context::FileEntry;
using nalvio::context::PerfectHashMap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const EmbeddedFileTable real = nalvio::context::make_embedded_file_table();
  if (size < 3 || real.files.entries.empty()) return 0;
  const FileEntry& source = real.files.entries[data[0] % real.files.entries.size()];

  std::vector<std::uint8_t> stream(source.data().begin(), source.data().end());
  const std::size_t cut = (data[1] | (data[2] << 8)) % (stream.size() + 1);
  bool damaged = false;
  for (std::size_t i = 3; i + 2 < size; i += 3) {
    const std::size_t pos = (data[i] | (data[i + 1] << 8)) % stream.size();
    damaged |= data[i + 2] != 0;
    stream[pos] ^= data[i + 2];
  }
  stream.resize(cut == 0 ? stream.size() : cut);
  damaged |= cut != 0 && cut != source.data().size();

  // A one-key table over the damaged copy: one pair, one slot.
  const Displacement pairs[] = {{0, 0}};
  const FileEntry entries[] = {FileEntry::over(source.key(), stream)};
  const EmbeddedFileTable table(PerfectHashMap<FileEntry>{pairs, entries, real.files.hash_key}, {},
                                {});
  const auto opened = table.open_file(source.key());
  if (!damaged && opened != nalvio::context::brotli_decompress(source.data())) std::abort();
  if (!damaged && !opened) std::abort();
  return 0;
}
