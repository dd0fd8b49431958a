#include "umbra/facilities/single_instance/runtime_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace umbra {

Status check_private_folder(const std::string& path, uid_t uid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return make_error(path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(path + ": not a directory");
  if (st.st_uid != uid) return make_error(path + ": owned by another user");
  if ((st.st_mode & 07777) != 0700) return make_error(path + ": not private (mode is not 0700)");
  return ok_status();
}

Result<std::string> user_runtime_folder(const char* xdg_runtime_dir, uid_t uid,
                                        const std::string& fallback_root) {
  if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') {
    std::string dir(xdg_runtime_dir);
    if (check_private_folder(dir, uid)) return dir;
  }
  std::string dir = fallback_root + "/umbra-runtime-" + std::to_string(uid);
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // a strict umask may have cut the mode
  } else if (errno != EEXIST) {
    return make_error(dir + ": " + std::strerror(errno));
  }
  // An existing folder may be anyone's: the check decides.
  if (auto s = check_private_folder(dir, uid); !s) return s.error();
  return dir;
}

}  // namespace umbra
