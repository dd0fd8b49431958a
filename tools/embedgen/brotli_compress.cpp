/*
 * Compresses a whole buffer in one call at the given quality, using the fixed window the decoder
 * accepts. It returns the output trimmed to its real length.
 */
#include "tools/embedgen/brotli_compress.h"

#include <brotli/encode.h>

namespace nalvio::embedgen {

umbra::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> plain,
                                                         int quality) {
  // A zero bound means the input is too large for brotli to bound.
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) return umbra::make_error("file too large to compress");
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(quality, kBrotliWindowBits, BROTLI_MODE_GENERIC, plain.size(),
                             plain.data(), &size, out.data())) {
    return umbra::make_error("brotli compression failed");
  }
  // The encoder rewrites size to the bytes it actually wrote.
  out.resize(size);
  return out;
}

}  // namespace nalvio::embedgen
