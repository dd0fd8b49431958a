/*
 * Finds this process's executable path, and starts a new process from a path with this process's
 * environment, without waiting for it.
 */
#include "umbra/app/own_executable.h"

#include <limits.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace umbra {

std::string resolve_own_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf));
  // A failed read, or one that filled the whole buffer and may be cut short, falls back to the
  // link's own name.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buf)) return "/proc/self/exe";
  return std::string(buf, static_cast<std::size_t>(n));
}

void start_detached(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  if (args.empty()) args.push_back(path);
  std::vector<char*> ptrs;
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  pid_t pid = 0;
  ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, ptrs.data(), environ);
}

}  // namespace umbra
