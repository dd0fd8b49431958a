#pragma once
// Where the single-instance objects live: a folder only this user can reach.
#include <sys/types.h>

#include <string>

#include "umbra/core/result.h"

namespace umbra {

// Success when path is a directory (not a symbolic link) owned by uid with
// mode 0700 exactly.
Status check_private_folder(const std::string& path, uid_t uid);

// $XDG_RUNTIME_DIR when it is set, absolute and private to uid; otherwise
// "<fallback_root>/umbra-runtime-<uid>", created with mode 0700 when missing
// and refused when it is not private to uid (someone else made it first).
// xdg_runtime_dir may be null (unset).
Result<std::string> user_runtime_folder(const char* xdg_runtime_dir, uid_t uid,
                                        const std::string& fallback_root = "/tmp");

}  // namespace umbra
