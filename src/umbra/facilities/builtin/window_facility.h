#pragma once
// Window control and queries on the real window: "plugin:window|...".
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_window_facility();

}  // namespace umbra
