/*
 * Makes and checks folders meant for one user. New folders get mode 0700, and existing ones are
 * judged by their owner and permission bits. Each error names the folder and the reason.
 */
#include "umbra/platform/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace umbra::platform {
namespace {

Error folder_error(const std::string& folder, const std::string& reason) {
  return make_error(folder + ": " + reason);
}

// mkdir -p with 0700 for what it makes.
Status make_folders(const std::string& folder) {
  // Starting the search at 1 skips a leading slash, and each prefix is made in turn: "/a/b" tries
  // "/a", then, with at at npos, all of "/a/b".
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return folder_error(part, std::strerror(errno));
    if (at == std::string::npos) return ok_status();
  }
}

}  // namespace

Status make_private_folder(const std::string& path) {
  // mkdir's mode is cut by the umask, so after a successful mkdir the mode is set to 0700 again.
  if (::mkdir(path.c_str(), 0700) == 0) {
    ::chmod(path.c_str(), 0700);
    return ok_status();
  }
  if (errno == EEXIST) return ok_status();
  return folder_error(path, std::strerror(errno));
}

Status check_private_folder(const std::string& path, UserId uid) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return folder_error(path, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return folder_error(path, "not a directory");
  if (st.st_uid != uid) return folder_error(path, "owned by another user");
  if ((st.st_mode & 07777) != 0700) return folder_error(path, "not private (mode is not 0700)");
  return ok_status();
}

Status make_user_folders(const std::string& folder, UserId uid) {
  if (auto s = make_folders(folder); !s) return s;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return folder_error(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return folder_error(folder, std::strerror(ENOTDIR));
  if (st.st_uid != uid) return folder_error(folder, "the folder belongs to another user");
  // What others could write into it cannot be trusted to hold the session.
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return folder_error(folder, "the folder is writable by other users");
  // Reached only when there are no group or other write bits. For example, 0755 passes the check
  // above, then 0755 & 077 is nonzero, so the folder is changed to 0700.
  if ((st.st_mode & 077) && ::chmod(folder.c_str(), 0700) != 0)
    return folder_error(folder, std::strerror(errno));
  return ok_status();
}

}  // namespace umbra::platform
