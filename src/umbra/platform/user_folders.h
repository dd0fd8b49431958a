#pragma once
// The user's own folders, found the XDG way: a variable when it holds an
// absolute path (relative values are invalid by the XDG rules and ignored),
// otherwise the default under the home folder.
#include <optional>
#include <string>

#include "umbra/platform/environment.h"

namespace umbra::platform {

enum class UserFolder {
  Data,         // $XDG_DATA_HOME, ~/.local/share
  Cache,        // $XDG_CACHE_HOME, ~/.cache
  Config,       // $XDG_CONFIG_HOME, ~/.config
  Executables,  // $XDG_BIN_HOME, ~/.local/bin
  Runtime,      // $XDG_RUNTIME_DIR, no default
};

// $HOME when it is absolute.
std::optional<std::string> home_from_environment(const EnvironmentLookup& env);

// The folder from env, or "<home>/<default>" when env does not give it and
// there is a home; nothing otherwise.
std::optional<std::string> user_folder(UserFolder folder, const EnvironmentLookup& env,
                                       const std::optional<std::string>& home);

// The user's temporary folder: $TMPDIR, or /tmp when it is not set.
std::string user_temp_folder(const EnvironmentLookup& env = environment_variable);

}  // namespace umbra::platform
