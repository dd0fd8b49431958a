/*
 * Turns physical window geometry and monitor records into the JSON the page reads, rounding every
 * coordinate to a whole integer, and finds which monitor contains a given point.
 */
#include "umbra/facilities/builtin/window_json.h"

#include <cmath>

namespace umbra {
namespace {

// Physical pixels are whole numbers for the page.
Json whole(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

// Through whole, 1279.6 becomes 1280 and 2.5 becomes 3, since llround sends halves away from zero.
Json size_json(const PhysicalSize& size) {
  return Json{{"width", whole(size.width)}, {"height", whole(size.height)}};
}

Json position_json(const PhysicalPosition& position) {
  return Json{{"x", whole(position.x)}, {"y", whole(position.y)}};
}

Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name.empty() ? Json(nullptr) : Json(m.name)},
              {"size", size_json(m.size)},
              {"position", position_json(m.position)},
              {"workArea", Json{{"position", position_json(m.work_area.position)},
                                {"size", size_json(m.work_area.size)}}},
              {"scaleFactor", m.scale_factor}};
}

// Areas are half-open, so a point on a right or bottom edge is outside; with overlaps the first
// listed monitor wins.
const Monitor* monitor_at(const std::vector<Monitor>& monitors, const PhysicalPosition& p) {
  for (const Monitor& m : monitors) {
    if (p.x >= m.position.x && p.x < m.position.x + m.size.width && p.y >= m.position.y &&
        p.y < m.position.y + m.size.height)
      return &m;
  }
  return nullptr;
}

}  // namespace umbra
