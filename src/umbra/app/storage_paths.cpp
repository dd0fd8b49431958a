#include "umbra/app/storage_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace umbra {
namespace {

bool absolute(const char* path) { return path && path[0] == '/'; }

Result<std::string> home_folder(const StorageEnvironment& env) {
  if (const char* home = env.getenv("HOME"); absolute(home)) return std::string(home);
  if (auto home = env.user_home ? env.user_home() : std::nullopt; home && absolute(home->c_str()))
    return *home;
  return make_error("no home folder: HOME is not set and the user database names none");
}

Result<std::string> base_folder(const StorageEnvironment& env, const char* var,
                                const char* under_home) {
  if (const char* v = env.getenv(var); absolute(v)) return std::string(v);
  auto home = home_folder(env);
  if (!home) return home.error();
  return *home + "/" + under_home;
}

Error folder_error(const std::string& folder, const std::string& reason) {
  return make_error(folder + ": " + reason);
}

// mkdir -p with 0700 for what it makes.
Status make_folders(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return folder_error(part, std::strerror(errno));
    if (at == std::string::npos) return ok_status();
  }
}

Status make_private_folder(const std::string& folder, uid_t uid) {
  if (auto s = make_folders(folder); !s) return s;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return folder_error(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return folder_error(folder, std::strerror(ENOTDIR));
  if (st.st_uid != uid) return folder_error(folder, "the folder belongs to another user");
  // What others could write into it cannot be trusted to hold the session.
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return folder_error(folder, "the folder is writable by other users");
  if ((st.st_mode & 077) && ::chmod(folder.c_str(), 0700) != 0)
    return folder_error(folder, std::strerror(errno));
  return ok_status();
}

}  // namespace

StorageEnvironment process_storage_environment() {
  StorageEnvironment env;
  env.getenv = [](const char* name) -> const char* { return std::getenv(name); };
  env.user_home = []() -> std::optional<std::string> {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
        !found->pw_dir)
      return std::nullopt;
    return std::string(found->pw_dir);
  };
  return env;
}

Result<StoragePaths> storage_paths(const std::string& identifier, const StorageEnvironment& env) {
  auto data = base_folder(env, "XDG_DATA_HOME", ".local/share");
  if (!data) return data.error();
  auto cache = base_folder(env, "XDG_CACHE_HOME", ".cache");
  if (!cache) return cache.error();
  return StoragePaths{*data + "/" + identifier, *cache + "/" + identifier};
}

Status make_storage_folders(const StoragePaths& paths, uid_t uid) {
  for (const std::string* folder : {&paths.data_dir, &paths.cache_dir})
    if (!folder->empty())  // left to the web view's own default
      if (auto s = make_private_folder(*folder, uid); !s) return s;
  return ok_status();
}

void report_storage_unavailable(const Error& why) {
  std::fprintf(stderr, "umbra: the web view's storage cannot be kept between runs: %s\n",
               why.message.c_str());
}

}  // namespace umbra
