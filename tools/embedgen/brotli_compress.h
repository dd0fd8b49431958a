#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "umbra/core/result.h"

namespace nalvio::embedgen {

// Window of the streams the program carries; the decoder accepts no more.
inline constexpr int kBrotliWindowBits = 22;

umbra::Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> plain,
                                                         int quality = 11);

}  // namespace nalvio::embedgen
