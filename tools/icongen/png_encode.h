#pragma once
#include <cstdint>
#include <vector>

#include "tools/icongen/icon_picture.h"
#include "umbra/core/result.h"

namespace nalvio::icongen {

// The picture as a PNG file (8-bit RGBA, no time stamp or text chunks, so
// the same picture always gives the same bytes).
umbra::Result<std::vector<std::uint8_t>> encode_png(const Picture& picture);

}  // namespace nalvio::icongen
