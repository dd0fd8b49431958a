/*
 * Fills a buffer from the kernel's getrandom. It loops because a call may return fewer bytes than
 * asked, and it retries when a signal interrupts the call.
 */
#include "umbra/platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace umbra::platform {

Status fill_random_bytes(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::string("random generator failed: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return ok_status();
}

}  // namespace umbra::platform
