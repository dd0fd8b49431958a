/*
 * Chooses the folder for the single-instance objects: user_cache_folder finds the cache folder
 * from the environment values passed in, then the user database, and user_runtime_folder prefers
 * $XDG_RUNTIME_DIR and otherwise creates a per-uid folder under that cache result, checking
 * ownership and mode before returning it.
 */
#include "umbra/facilities/single_instance/runtime_folder.h"

#include "umbra/platform/private_folder.h"
#include "umbra/platform/user_folders.h"

namespace umbra {
namespace {

// Null, empty and relative values all fail here, so they fall through to the fallback.
bool absolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

Status check_private_folder(const std::string& path, UserId uid) {
  return platform::check_private_folder(path, uid);
}

std::optional<std::string> home_from_user_database(UserId uid) {
  return platform::user_database_home(uid);
}

Result<std::string> user_cache_folder(const char* xdg_cache_home, const char* home, UserId uid,
                                      const HomeLookup& lookup) {
  // Only the two values passed in are visible; any other name reads as unset.
  platform::EnvironmentLookup env = [&](std::string_view name) -> std::optional<std::string> {
    const char* v = name == "HOME" ? home : name == "XDG_CACHE_HOME" ? xdg_cache_home : nullptr;
    if (!v) return std::nullopt;
    return std::string(v);
  };
  using platform::UserFolder;
  // No home is given here, so this yields a folder only when XDG_CACHE_HOME itself is usable.
  if (auto dir = platform::user_folder(UserFolder::Cache, env, std::nullopt)) return *dir;
  if (auto h = platform::home_from_environment(env))
    return *platform::user_folder(UserFolder::Cache, env, h);
  // Reached only when neither variable is usable.
  if (auto from_database = lookup(uid))
    return *platform::user_folder(UserFolder::Cache, env, from_database);
  return make_error("no home folder for user " + std::to_string(uid));
}

Result<std::string> user_runtime_folder(const char* xdg_runtime_dir, UserId uid,
                                        const Result<std::string>& fallback_root) {
  // An unsuitable $XDG_RUNTIME_DIR is not an error; the code moves on silently to the fallback.
  if (absolute(xdg_runtime_dir)) {
    std::string dir(xdg_runtime_dir);
    if (check_private_folder(dir, uid)) return dir;
  }
  if (!fallback_root) return fallback_root.error();
  if (auto s = platform::make_private_folder(*fallback_root); !s) return s.error();
  std::string dir = *fallback_root + "/umbra-runtime-" + std::to_string(uid);
  if (auto s = platform::make_private_folder(dir); !s) return s.error();
  // An existing folder may be anyone's: the check decides.
  if (auto s = check_private_folder(dir, uid); !s) return s.error();
  return dir;
}

}  // namespace umbra
