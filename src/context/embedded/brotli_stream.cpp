/*
 * Decodes one whole Brotli stream with the library's streaming decoder. The input is fed in blocks
 * of at most 4096 bytes, and output goes through a fixed 4096-byte buffer that is appended to the
 * result after every decoder call. The decoder instance is owned by a unique_ptr, so every return
 * path destroys it. Any outcome other than a clean end exactly at the last input byte yields
 * nullopt.
 */
#include "context/embedded/brotli_stream.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace nalvio::context {
namespace {

constexpr std::size_t kInputBlock = 4096;
constexpr std::size_t kOutputBlock = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  // If the decoder instance cannot be created, the result is nullopt, the same as for a damaged
  // stream.
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kOutputBlock> block;
  std::size_t offset = 0;

  for (;;) {
    // Each block starts at the first unconsumed byte, so a 10000-byte stream is offered as 4096,
    // 4096 and 1808 bytes. An empty stream is offered 0 bytes, gets NEEDS_MORE_INPUT and is
    // reported as truncated.
    const std::size_t input_size = std::min(kInputBlock, stream.size() - offset);
    const std::uint8_t* next_in = stream.data() + offset;
    std::size_t avail_in = input_size;
    BrotliDecoderResult result;
    // Drain everything this input block yields before reading the next one.
    do {
      std::uint8_t* next_out = block.data();
      std::size_t avail_out = block.size();
      result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                             &next_out, nullptr);
      out.insert(out.end(), block.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += input_size - avail_in;

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the stream's end mean the stored data is not what was built.
        if (avail_in != 0 || offset != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == stream.size()) return std::nullopt;  // truncated
        break;
      default:
        return std::nullopt;  // malformed
    }
  }
}

}  // namespace nalvio::context
