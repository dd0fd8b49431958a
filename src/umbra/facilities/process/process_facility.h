#pragma once
// The process facility: "restart" (end and start again) and "exit".
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_process_facility();

}  // namespace umbra
