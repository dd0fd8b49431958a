#pragma once
// The program's picture at any size: a teal rounded square with a white "N".
#include <cstdint>
#include <vector>

namespace nalvio::icongen {

struct Picture {
  int size = 0;                    // width and height in pixels
  std::vector<std::uint8_t> rgba;  // size * size pixels, red, green, blue, alpha
};

// At 32 pixels: the default window icon itself, pixel for pixel, so that the
// packaged program shows the picture its window and tray show. Other sizes
// draw the same shapes, smoothed at their edges.
Picture draw_icon(int size);

}  // namespace nalvio::icongen
