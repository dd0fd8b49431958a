#pragma once
// Turning a verified download into an installer on disk and the call that
// starts it. The start itself goes through a Launcher so that tests can
// record it; the default one stands in for ShellExecuteW.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "umbra/core/result.h"
#include "umbra/facilities/updater/updater_settings.h"

namespace umbra::updater {

inline constexpr const char* kInvalidBinary = "invalid updater binary format";
inline constexpr const char* kNoBinaryInArchive =
    "binary for the current target not found in the archive";

// The ShellExecuteW call: verb "open", no owner, no working folder, shown normally.
struct InstallerLaunch {
  std::string file;
  std::string parameters;
};
using Launcher = std::function<void(const InstallerLaunch&)>;

struct HandoffSettings {
  std::string product_name;  // "Nalvio"
  InstallMode install_mode = InstallMode::Passive;
  std::vector<std::string> installer_args;
  std::vector<std::string> program_args;  // this process's arguments after its path
  std::string temp_root;                  // the user's temporary folder
};

// $TMPDIR, or /tmp when it is not set.
std::string user_temp_folder();

// Writes the installer into a new private folder and says how to start it.
// On failure nothing of it is left on disk.
Result<InstallerLaunch> prepare_installer(std::span<const std::uint8_t> download,
                                          const std::string& version,
                                          const HandoffSettings& settings);

// Starts file as a process with the parameter text split the way Windows
// splits a command line; does not wait and does not report failure.
void launch_detached(const InstallerLaunch& launch);

}  // namespace umbra::updater
