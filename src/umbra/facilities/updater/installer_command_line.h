#pragma once
// Command lines handed to Windows installers: quoting as the Windows
// command-line parser reads it, and the NSIS and MSI parameter texts.
#include <string>
#include <string_view>
#include <vector>

#include "umbra/facilities/updater/updater_settings.h"

namespace umbra::updater {

// The argument as one token of a Windows command line: quoted when it is
// empty or holds white space or a double quote, backslashes doubled only
// where they precede a quote.
std::string escape_argument(std::string_view arg);

// How CommandLineToArgvW splits a parameter text (without a program name).
std::vector<std::string> split_command_line(std::string_view text);

// "/P /R /UPDATE /ARGS ..." for the passive mode.
std::string nsis_parameters(InstallMode mode, const std::vector<std::string>& program_args,
                            const std::vector<std::string>& installer_args);

// "/i <package> /passive /promptrestart ... AUTOLAUNCHAPP=True LAUNCHAPPARGS="...""
std::string msi_parameters(std::string_view package, InstallMode mode,
                           const std::vector<std::string>& program_args,
                           const std::vector<std::string>& installer_args);

}  // namespace umbra::updater
