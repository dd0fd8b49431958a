#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "umbra/core/result.h"

namespace umbra {

// ZeroMQ base-85: 4 bytes become 5 characters; the input length must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the operating system's random generator.
Result<std::array<std::uint8_t, 16>> os_random_16();

// The per-process command key: 16 random bytes as 20 characters of Z85.
Result<std::string> make_command_key();

}  // namespace umbra
