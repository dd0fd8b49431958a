#include "tools/icongen/icon_picture.h"

#include <algorithm>

#include "context/config/default_window_icon.h"

namespace nalvio::icongen {
namespace {

// The shapes of the default window icon in its own 32-unit coordinates, where
// the centre of pixel (x, y) sits at (x, y). 0: outside, 1: background, 2: letter.
int shape_at(double u, double v) {
  const double cx = std::max({0.0, 5.0 - u, u - 26.0});
  const double cy = std::max({0.0, 5.0 - v, v - 26.0});
  if (u < -0.5 || v < -0.5 || u > 31.5 || v > 31.5 || cx * cx + cy * cy > 5.5 * 5.5) return 0;
  if (v < 6.5 || v > 25.5) return 1;
  const bool stem = (u >= 7.5 && u <= 11.5) || (u >= 19.5 && u <= 23.5);
  // The diagonal stays between the stems' outer edges (the small icon lets
  // one pixel stick out at the bottom right).
  const double diagonal = u - 8.0 - (v - 7.0) * 12.0 / 18.0;
  const bool slash = diagonal >= -0.5 && diagonal <= 4.5 && u >= 7.5 && u <= 23.5;
  return stem || slash ? 2 : 1;
}

constexpr std::uint8_t kBackground[3] = {14, 148, 136};
constexpr int kSamples = 4;  // per axis, per pixel

Picture drawn(int size) {
  Picture p{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const double scale = 32.0 / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Premultiplied sums over the samples, then back to plain alpha.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double u = (x + (sx + 0.5) / kSamples) * scale - 0.5;
          const double v = (y + (sy + 0.5) / kSamples) * scale - 0.5;
          const int shape = shape_at(u, v);
          if (shape == 0) continue;
          const bool letter = shape == 2;
          r += letter ? 255 : kBackground[0];
          g += letter ? 255 : kBackground[1];
          b += letter ? 255 : kBackground[2];
          a += 1;
        }
      }
      std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (a == 0) continue;
      px[0] = static_cast<std::uint8_t>(r / a + 0.5);
      px[1] = static_cast<std::uint8_t>(g / a + 0.5);
      px[2] = static_cast<std::uint8_t>(b / a + 0.5);
      px[3] = static_cast<std::uint8_t>(255.0 * a / (kSamples * kSamples) + 0.5);
    }
  }
  return p;
}

}  // namespace

Picture draw_icon(int size) {
  const umbra::Image icon = context::default_window_icon();
  if (size == static_cast<int>(icon.width) && icon.width == icon.height) {
    return {size, std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end())};
  }
  return drawn(size);
}

}  // namespace nalvio::icongen
