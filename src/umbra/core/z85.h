#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace umbra {

// ZeroMQ base-85: 4 bytes become 5 characters; the input length must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// The per-process command key: 16 random bytes as 20 characters of Z85.
inline constexpr std::size_t kCommandKeyBytes = 16;
std::string make_command_key(std::span<const std::uint8_t, kCommandKeyBytes> random);

}  // namespace umbra
