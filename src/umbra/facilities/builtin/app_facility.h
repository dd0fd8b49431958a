#pragma once
// What the application is: "plugin:app|version", "name", "identifier", ...
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_app_facility();

}  // namespace umbra
