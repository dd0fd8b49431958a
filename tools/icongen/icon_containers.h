#pragma once
// The Windows (.ico) and macOS (.icns) icon files, each holding PNG images.
#include <cstdint>
#include <vector>

#include "umbra/core/result.h"

namespace nalvio::icongen {

struct SizedPng {
  int size = 0;  // width and height in pixels
  std::vector<std::uint8_t> png;
};

// One directory entry per image, in the order given; sizes 1 to 256.
umbra::Result<std::vector<std::uint8_t>> make_ico(const std::vector<SizedPng>& images);

// One element per image, typed by its size: 16, 32, 64, 128, 256, 512 or
// 1024 pixels (PNG element types "icp4", "icp5", "icp6", "ic07", "ic08",
// "ic09", "ic10").
umbra::Result<std::vector<std::uint8_t>> make_icns(const std::vector<SizedPng>& images);

}  // namespace nalvio::icongen
