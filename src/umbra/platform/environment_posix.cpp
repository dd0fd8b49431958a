/*
 * POSIX versions of the process queries, using getenv, geteuid, getpwuid_r and getcwd. The last
 * two grow their buffers whenever the call reports ERANGE.
 */
#include "umbra/platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace umbra::platform {

// Requires uid_t to be unsigned and of the same width, so converting it to UserId loses nothing.
static_assert(sizeof(UserId) == sizeof(uid_t) && static_cast<uid_t>(-1) > 0,
              "UserId holds every uid_t");

std::optional<std::string> environment_variable(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

const char* environment_entry(const char* name) { return std::getenv(name); }

UserId current_user() { return ::geteuid(); }

std::optional<std::string> user_database_home(UserId uid) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no set limit, hence the 4096-byte fallback.
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  // Tries at most six times, quadrupling the buffer after each ERANGE.
  for (int i = 0; i < 6; ++i) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = ::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    // An error, an unknown uid (found null) or a home that is not absolute all yield nothing.
    if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

std::string working_directory() {
  std::vector<char> buf(4096);
  // Tries 4096, 16384, 65536, then 262144 bytes; any errno other than ERANGE ends the search at
  // once with an empty result.
  for (int i = 0; i < 4; ++i) {
    if (::getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 4);
  }
  return {};
}

}  // namespace umbra::platform
