#pragma once
// How window geometry and monitors look to the page.
#include "umbra/app/window_state.h"
#include "umbra/core/json.h"

namespace umbra {

Json size_json(const PhysicalSize& size);
Json position_json(const PhysicalPosition& position);
Json monitor_json(const Monitor& monitor);

// The monitor whose area holds the point, if any.
const Monitor* monitor_at(const std::vector<Monitor>& monitors, const PhysicalPosition& point);

}  // namespace umbra
