#include "umbra/facilities/updater/installer_handoff.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "umbra/facilities/updater/installer_command_line.h"
#include "umbra/facilities/updater/installer_kind.h"
#include "umbra/facilities/updater/zip_unpack.h"

namespace umbra::updater {
namespace {

std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

void remove_tree(const std::string& path) {
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

// Removes the folder unless released.
class FolderGuard {
 public:
  explicit FolderGuard(std::string path) : path_(std::move(path)) {}
  ~FolderGuard() {
    if (!path_.empty()) remove_tree(path_);
  }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

Status write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return make_error(os_error(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      int err = errno;
      ::close(fd);
      return make_error(os_error(err));
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0) return make_error(os_error(errno));
  return ok_status();
}

// Regular files at the top of folder, in byte order of their names.
Result<std::vector<std::string>> top_level_files(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return make_error(os_error(errno));
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    struct stat st;
    if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string msiexec_path() {
  const char* root = std::getenv("SYSTEMROOT");
  return root ? std::string(root) + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
}

}  // namespace

std::string user_temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

Result<InstallerLaunch> prepare_installer(std::span<const std::uint8_t> download,
                                          const std::string& version,
                                          const HandoffSettings& settings) {
  InstallerKind kind = installer_kind(download);
  if (kind == InstallerKind::Invalid) return make_error(kInvalidBinary);

  // mkdtemp makes the folder private (0700) under a fresh unguessable name.
  std::string name =
      settings.temp_root + "/" + settings.product_name + "-" + version + "-updater-XXXXXX";
  if (!::mkdtemp(name.data())) return make_error(os_error(errno));
  const std::string folder = name;
  FolderGuard guard(folder);

  std::string installer;
  bool msi = false;
  if (kind == InstallerKind::Zip) {
    if (auto s = unpack_zip(download, folder); !s) return s.error();
    auto files = top_level_files(folder);
    if (!files) return files.error();
    auto it = std::find_if(files->begin(), files->end(), [](const std::string& f) {
      return f.ends_with(".exe") || f.ends_with(".msi");
    });
    if (it == files->end()) return make_error(kNoBinaryInArchive);
    installer = folder + "/" + *it;
    msi = it->ends_with(".msi");
  } else {
    msi = kind == InstallerKind::Msi;
    installer = folder + "/" + settings.product_name + "-" + version + "-installer" +
                (msi ? ".msi" : ".exe");
    if (auto s = write_new_file(installer, download); !s) return s.error();
  }

  InstallerLaunch launch;
  if (msi) {
    launch.file = msiexec_path();
    launch.parameters = msi_parameters(installer, settings.install_mode, settings.program_args,
                                       settings.installer_args);
  } else {
    launch.file = installer;
    launch.parameters =
        nsis_parameters(settings.install_mode, settings.program_args, settings.installer_args);
  }
  guard.release();  // the installer runs from it after this process has ended
  return launch;
}

void launch_detached(const InstallerLaunch& launch) {
  std::vector<std::string> args = split_command_line(launch.parameters);
  args.insert(args.begin(), launch.file);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // execvp runs a file without a known binary format through /bin/sh.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

}  // namespace umbra::updater
