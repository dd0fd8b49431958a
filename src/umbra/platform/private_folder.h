#pragma once
// Folders only this user may reach.
#include <string>

#include "umbra/core/result.h"
#include "umbra/platform/environment.h"

namespace umbra::platform {

// mkdir of the last part of path with mode 0700 whatever the umask; an
// existing folder counts as success. The error names the path and the reason.
Status make_private_folder(const std::string& path);

// Success when path is a directory (not a symbolic link) owned by uid with
// mode 0700 exactly.
Status check_private_folder(const std::string& path, UserId uid);

// Makes path and its missing parents (0700) or checks it when it exists: a
// directory of uid's that no one else may write to; one that others may
// read is made private. The error names the folder and the reason.
Status make_user_folders(const std::string& path, UserId uid);

}  // namespace umbra::platform
