#pragma once
// Page events: "plugin:event|listen", "unlisten", "emit", "emit_to", and the
// window's resize event delivered to its listeners.
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_event_facility();

}  // namespace umbra
