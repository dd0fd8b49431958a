/*
 * Encodes bytes as Z85 text, big-endian 4 bytes to 5 characters, and derives the command key from
 * 16 random bytes.
 */
#include "umbra/core/z85.h"

namespace umbra {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  // Only whole groups of four are read, so 16 bytes give 4 groups and 20 characters.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                      (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char block[5];
    // Digits are filled from the right; v = 85 yields the alphabet indices 0,0,0,1,0.
    for (int k = 4; k >= 0; --k) {
      block[k] = kAlphabet[v % 85];
      v /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

std::string make_command_key(std::span<const std::uint8_t, kCommandKeyBytes> random) {
  return z85_encode(random);
}

}  // namespace umbra
