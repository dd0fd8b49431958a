#pragma once
// "plugin:resources|close": lets a page release a handle ("rid") it was given.
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_resources_facility();

}  // namespace umbra
