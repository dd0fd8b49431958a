/*
 * POSIX helpers for files and folders that report failures as std::error_code built from errno.
 * NewFile creates a file that must not exist yet and writes whole buffers to it. Free functions
 * make folders, delete a tree and list a folder's regular files in sorted order.
 */
#include "umbra/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace umbra::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

NewFile::NewFile(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700)) {
  if (fd_ < 0) open_error_ = last_error();
}

NewFile::~NewFile() { close(); }

std::error_code NewFile::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at done, and an interrupted call
    // (EINTR) is retried.
    ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return last_error();
    done += static_cast<std::size_t>(w);
  }
  return {};
}

std::error_code NewFile::close() {
  if (fd_ < 0) return {};
  int rc = ::close(fd_);
  // Once the descriptor is marked gone, a second close, such as the destructor's, does nothing.
  fd_ = -1;
  return rc != 0 ? last_error() : std::error_code();
}

std::error_code make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  return {};
}

std::optional<std::string> make_unique_folder(const std::string& prefix, std::error_code& error) {
  // mkdtemp makes the folder private (0700) under a fresh unguessable name.
  std::string name = prefix + "XXXXXX";
  if (!::mkdtemp(name.data())) {
    error = last_error();
    return std::nullopt;
  }
  return name;
}

void remove_tree(const std::string& path) {
  // FTW_DEPTH reaches a folder's contents before the folder itself, so each folder is already
  // empty when it is removed, and FTW_PHYS never follows links.
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

std::optional<std::vector<std::string>> regular_files_in(const std::string& folder,
                                                         std::error_code& error) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    error = last_error();
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    struct stat st;
    // lstat keeps links to files out of the list, and "." and ".." fail S_ISREG.
    if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace umbra::platform
