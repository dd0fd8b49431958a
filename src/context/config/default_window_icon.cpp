#include "context/config/default_window_icon.h"

#include <array>
#include <cstdint>

namespace nalvio::context {
namespace {

constexpr int kSize = 32;

// A teal rounded square with a white "N", computed at compile time so that
// it lands in read-only data.
constexpr std::array<std::uint8_t, kSize * kSize * 4> make_icon() {
  std::array<std::uint8_t, kSize * kSize * 4> px{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      int i = (y * kSize + x) * 4;
      int cx = x < 5 ? 5 - x : (x > 26 ? x - 26 : 0);
      int cy = y < 5 ? 5 - y : (y > 26 ? y - 26 : 0);
      bool inside = cx * cx + cy * cy <= 25;
      bool stem = (x >= 8 && x <= 11) || (x >= 20 && x <= 23);
      int diag = x - 8 - (y - 7) * 12 / 18;
      bool slash = y >= 7 && y <= 25 && diag >= 0 && diag <= 4;
      bool letter = y >= 7 && y <= 25 && (stem || slash);
      if (!inside) continue;  // transparent corner
      px[i] = letter ? 255 : 14;
      px[i + 1] = letter ? 255 : 148;
      px[i + 2] = letter ? 255 : 136;
      px[i + 3] = 255;
    }
  }
  return px;
}

constexpr auto kIcon = make_icon();

}  // namespace

umbra::Image default_window_icon() { return {kIcon, kSize, kSize}; }

}  // namespace nalvio::context
