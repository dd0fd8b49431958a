#pragma once
// The operating system's random generator.
#include <cstdint>
#include <span>

#include "umbra/core/result.h"

namespace umbra::platform {

// Fills out completely, or says why the generator failed.
Status fill_random_bytes(std::span<std::uint8_t> out);

}  // namespace umbra::platform
