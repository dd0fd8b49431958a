#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nalvio::context {

// Decompresses one complete Brotli stream. A malformed or truncated stream, or
// bytes left over after its end, give none; partial output is never returned.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace nalvio::context
