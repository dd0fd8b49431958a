#pragma once
// Where the single-instance objects live: a folder only this user can reach.
#include <functional>
#include <optional>
#include <string>

#include "umbra/core/result.h"
#include "umbra/platform/environment.h"

namespace umbra {

using platform::UserId;

// Success when path is a directory (not a symbolic link) owned by uid with
// mode 0700 exactly.
Status check_private_folder(const std::string& path, UserId uid);

// The home folder the user database (passwd) gives for uid.
using HomeLookup = std::function<std::optional<std::string>(UserId)>;
std::optional<std::string> home_from_user_database(UserId uid);

// The user's cache folder: $XDG_CACHE_HOME when absolute, otherwise
// "<home>/.cache" with $HOME when absolute, else the user database's home.
// Inside the user's own folders, so that no other user can create anything
// there first. Either variable may be null (unset).
Result<std::string> user_cache_folder(const char* xdg_cache_home, const char* home, UserId uid,
                                      const HomeLookup& lookup = home_from_user_database);

// $XDG_RUNTIME_DIR when it is set, absolute and private to uid; otherwise
// "<fallback_root>/umbra-runtime-<uid>", created with mode 0700 when missing
// (and fallback_root with it, when that is missing) and refused when it is
// not private to uid. xdg_runtime_dir may be null (unset); fallback_root's
// error counts only when the fallback is needed.
Result<std::string> user_runtime_folder(const char* xdg_runtime_dir, UserId uid,
                                        const Result<std::string>& fallback_root);

}  // namespace umbra
