#pragma once
// Path text operations and base directories: "plugin:path|...".
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_path_facility();

}  // namespace umbra
