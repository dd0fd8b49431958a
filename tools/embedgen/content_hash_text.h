#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace nalvio::embedgen {

// "'sha256-<standard padded base64 of the SHA-256 digest>'", 53 characters.
std::string sha256_content_hash_text(std::span<const std::uint8_t> plain);

}  // namespace nalvio::embedgen
