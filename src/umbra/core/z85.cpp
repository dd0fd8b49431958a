#include "umbra/core/z85.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace umbra {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                      (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char block[5];
    for (int k = 4; k >= 0; --k) {
      block[k] = kAlphabet[v % 85];
      v /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

Result<std::array<std::uint8_t, 16>> os_random_16() {
  std::array<std::uint8_t, 16> out{};
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("random generator failed: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return out;
}

Result<std::string> make_command_key() {
  auto bytes = os_random_16();
  if (!bytes) return bytes.error();
  return z85_encode(*bytes);
}

}  // namespace umbra
