/*
 * Turns a downloaded update into an installer file inside a new folder and describes the process
 * to start. prepare_installer classifies the bytes with installer_kind. It then either unpacks a
 * zip and picks its first .exe or .msi entry, or writes the raw bytes under a generated name. MSI
 * packages are started through msiexec and all others directly. A FolderGuard deletes the folder
 * on every early return and is released only on success, and launch_detached later turns the
 * description into an argument list and starts it.
 */
#include "umbra/facilities/updater/installer_handoff.h"

#include <algorithm>
#include <cstring>

#include "umbra/facilities/updater/installer_command_line.h"
#include "umbra/facilities/updater/installer_kind.h"
#include "umbra/facilities/updater/zip_unpack.h"
#include "umbra/platform/environment.h"
#include "umbra/platform/files.h"
#include "umbra/platform/process.h"
#include "umbra/platform/user_folders.h"

namespace umbra::updater {
namespace {

// Example: an error number of 2 gives its strerror text followed by " (os error 2)".
std::string os_error(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// Removes the folder unless released.
class FolderGuard {
 public:
  explicit FolderGuard(std::string path) : path_(std::move(path)) {}
  // An empty path means the guard was released, so nothing is removed.
  ~FolderGuard() {
    if (!path_.empty()) platform::remove_tree(path_);
  }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

Status write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  platform::NewFile file(path);
  // Each step stops at its first failure. A partly written file is left for the caller's
  // FolderGuard to remove.
  if (auto e = file.open_error()) return make_error(os_error(e.value()));
  if (auto e = file.write(bytes)) return make_error(os_error(e.value()));
  if (auto e = file.close()) return make_error(os_error(e.value()));
  return ok_status();
}

// Regular files at the top of folder, in byte order of their names.
Result<std::vector<std::string>> top_level_files(const std::string& folder) {
  std::error_code error;
  auto names = platform::regular_files_in(folder, error);
  if (!names) return make_error(os_error(error.value()));
  return std::move(*names);
}

std::string msiexec_path() {
  const char* root = platform::environment_entry("SYSTEMROOT");
  // Without SYSTEMROOT the bare executable name is returned.
  return root ? std::string(root) + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
}

}  // namespace

std::string user_temp_folder() { return platform::user_temp_folder(); }

Result<InstallerLaunch> prepare_installer(std::span<const std::uint8_t> download,
                                          const std::string& version,
                                          const HandoffSettings& settings) {
  InstallerKind kind = installer_kind(download);
  // This check runs before any folder is made, so an unrecognised download leaves nothing on disk.
  if (kind == InstallerKind::Invalid) return make_error(kInvalidBinary);

  std::error_code error;
  auto made = platform::make_unique_folder(
      settings.temp_root + "/" + settings.product_name + "-" + version + "-updater-", error);
  if (!made) return make_error(os_error(error.value()));
  const std::string folder = *made;
  FolderGuard guard(folder);

  std::string installer;
  bool msi = false;
  if (kind == InstallerKind::Zip) {
    if (auto s = unpack_zip(download, folder); !s) return s.error();
    auto files = top_level_files(folder);
    if (!files) return files.error();
    // The first top-level name ending in .exe or .msi wins. The match is case-sensitive, and
    // subfolders are not searched.
    auto it = std::find_if(files->begin(), files->end(), [](const std::string& f) {
      return f.ends_with(".exe") || f.ends_with(".msi");
    });
    if (it == files->end()) return make_error(kNoBinaryInArchive);
    installer = folder + "/" + *it;
    // The chosen entry's extension, not the archive kind, decides between msiexec and a direct
    // start.
    msi = it->ends_with(".msi");
  } else {
    msi = kind == InstallerKind::Msi;
    // Example: product P, version 1.2.0 and MSI bytes give <folder>/P-1.2.0-installer.msi.
    installer = folder + "/" + settings.product_name + "-" + version + "-installer" +
                (msi ? ".msi" : ".exe");
    if (auto s = write_new_file(installer, download); !s) return s.error();
  }

  InstallerLaunch launch;
  if (msi) {
    // For MSI the package path travels inside the parameters, and msiexec is the file that gets
    // started.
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
  // The file is put in front of the split parameters, so it becomes the first entry of the
  // argument list.
  args.insert(args.begin(), launch.file);
  platform::start_detached_searching(args);
}

}  // namespace umbra::updater
