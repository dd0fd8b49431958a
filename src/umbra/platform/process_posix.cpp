/*
 * Reads this process's arguments and executable path from /proc/self, and starts other programs
 * without waiting, passing on this process's environment. pointers turns a vector of strings into
 * the null-terminated char* array that spawn and exec calls take.
 */
#include "umbra/platform/process.h"

#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace umbra::platform {
namespace {

constexpr const char* kOwnImage = "/proc/self/exe";

// The pointers point into args, which must stay alive and unchanged while they are used.
std::vector<char*> pointers(std::vector<std::string>& args) {
  std::vector<char*> ptrs;
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

}  // namespace

std::vector<std::string> split_argument_block(std::string_view block) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\0', start);
    if (end == std::string_view::npos) end = block.size();
    args.emplace_back(block.substr(start, end - start));
    // A final NUL leaves start at the size, so no empty last argument follows: "a\0\0b\0" gives
    // "a", "", "b".
    start = end + 1;
  }
  return args;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return split_argument_block(all);
}

std::optional<std::string> resolved_own_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(kOwnImage, buf, sizeof(buf));
  // readlink does not end the text with a NUL, and a result that fills buf may have been cut
  // short.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buf)) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string own_executable() { return resolved_own_executable().value_or(kOwnImage); }

long process_id() { return static_cast<long>(::getpid()); }

void start_detached(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  if (args.empty()) args.push_back(path);
  auto ptrs = pointers(args);
  pid_t pid = 0;
  ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, ptrs.data(), environ);
}

void start_detached_searching(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  std::vector<std::string> args = argv;
  auto ptrs = pointers(args);
  // execvp runs a file without a known binary format through /bin/sh.
  pid_t pid = ::fork();
  // In the child, _exit ends it when exec fails, without running exit handlers or flushing the
  // stdio buffers copied from the parent.
  if (pid == 0) {
    ::execvp(ptrs[0], ptrs.data());
    ::_exit(127);
  }
}

}  // namespace umbra::platform
