#include "umbra/facilities/single_instance/runtime_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace umbra {
namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

// mkdir that ends with the mode asked for whatever the umask.
Status make_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    ::chmod(path.c_str(), 0700);
    return ok_status();
  }
  if (errno == EEXIST) return ok_status();
  return make_error(path + ": " + std::strerror(errno));
}

}  // namespace

Status check_private_folder(const std::string& path, uid_t uid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return make_error(path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(path + ": not a directory");
  if (st.st_uid != uid) return make_error(path + ": owned by another user");
  if ((st.st_mode & 07777) != 0700) return make_error(path + ": not private (mode is not 0700)");
  return ok_status();
}

std::optional<std::string> home_from_user_database(uid_t uid) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  for (int i = 0; i < 6; ++i) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = ::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found);
    if (rc == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (rc != 0 || !found || !absolute(found->pw_dir)) return std::nullopt;
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

Result<std::string> user_cache_folder(const char* xdg_cache_home, const char* home, uid_t uid,
                                      const HomeLookup& lookup) {
  if (absolute(xdg_cache_home)) return std::string(xdg_cache_home);
  if (absolute(home)) return std::string(home) + "/.cache";
  if (auto from_database = lookup(uid)) return *from_database + "/.cache";
  return make_error("no home folder for user " + std::to_string(uid));
}

Result<std::string> user_runtime_folder(const char* xdg_runtime_dir, uid_t uid,
                                        const Result<std::string>& fallback_root) {
  if (absolute(xdg_runtime_dir)) {
    std::string dir(xdg_runtime_dir);
    if (check_private_folder(dir, uid)) return dir;
  }
  if (!fallback_root) return fallback_root.error();
  if (auto s = make_private_folder(*fallback_root); !s) return s.error();
  std::string dir = *fallback_root + "/umbra-runtime-" + std::to_string(uid);
  if (auto s = make_private_folder(dir); !s) return s.error();
  // An existing folder may be anyone's: the check decides.
  if (auto s = check_private_folder(dir, uid); !s) return s.error();
  return dir;
}

}  // namespace umbra
