/*
 * Finds the web view's storage folders from XDG variables, HOME or the user database, and makes or
 * checks them. storage_paths asks base_folder for the data and cache bases, then puts a folder
 * named by the identifier under each. base_folder asks platform::user_folder first with no home
 * and looks for a home folder only after that. make_storage_folders then creates or checks both
 * folders for the given user.
 */
#include "umbra/app/storage_paths.h"

#include <cstdio>

#include "umbra/platform/private_folder.h"
#include "umbra/platform/user_folders.h"

namespace umbra {
namespace {

// Only a path that starts with '/' counts, so a null or relative HOME is passed over in favour of
// the user database.
bool absolute(const char* path) { return path && path[0] == '/'; }

Result<std::string> home_folder(const StorageEnvironment& env) {
  if (const char* home = env.getenv("HOME"); absolute(home)) return std::string(home);
  if (auto home = env.user_home ? env.user_home() : std::nullopt; home && absolute(home->c_str()))
    return *home;
  return make_error("no home folder: HOME is not set and the user database names none");
}

Result<std::string> base_folder(const StorageEnvironment& env, platform::UserFolder folder) {
  platform::EnvironmentLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
    const char* v = env.getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
  // The first try has no home folder, so a home folder is needed only when the variable alone
  // gives no folder.
  if (auto dir = platform::user_folder(folder, lookup, std::nullopt)) return *dir;
  auto home = home_folder(env);
  if (!home) return home.error();
  return *platform::user_folder(folder, lookup, *home);
}

}  // namespace

StorageEnvironment process_storage_environment() {
  StorageEnvironment env;
  env.getenv = platform::environment_entry;
  env.user_home = [] { return platform::user_database_home(platform::current_user()); };
  return env;
}

Result<StoragePaths> storage_paths(const std::string& identifier, const StorageEnvironment& env) {
  auto data = base_folder(env, platform::UserFolder::Data);
  if (!data) return data.error();
  auto cache = base_folder(env, platform::UserFolder::Cache);
  if (!cache) return cache.error();
  // For example, a data base of /h/.local/share and the identifier app.x give
  // /h/.local/share/app.x.
  return StoragePaths{*data + "/" + identifier, *cache + "/" + identifier};
}

Status make_storage_folders(const StoragePaths& paths, platform::UserId uid) {
  for (const std::string* folder : {&paths.data_dir, &paths.cache_dir})
    if (!folder->empty())  // left to the web view's own default
      if (auto s = platform::make_user_folders(*folder, uid); !s) return s;
  return ok_status();
}

void report_storage_unavailable(const Error& why) {
  std::fprintf(stderr, "umbra: the web view's storage cannot be kept between runs: %s\n",
               why.message.c_str());
}

}  // namespace umbra
