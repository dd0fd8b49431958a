#pragma once
// The usual base directories, found the XDG way. The numbers are what the
// page library sends as "directory" (BaseDirectory in umbra-api.js).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "umbra/core/result.h"

namespace umbra {

enum class BaseDirectory {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};
inline constexpr int kLastBaseDirectory = static_cast<int>(BaseDirectory::Template);

struct DirectoryEnvironment {
  std::function<std::optional<std::string>(std::string_view)>
      env;                                       // environment variable, if set and not empty
  std::map<std::string, std::string> user_dirs;  // "XDG_DOWNLOAD_DIR" -> path, from user-dirs.dirs
  std::string identifier;                        // the application's identifier
  std::string executable_dir;                    // where the program's own files lie
};

// The directory, or "unknown path" when the environment does not define it.
Result<std::string> base_directory(BaseDirectory directory, const DirectoryEnvironment& env);

// Reads the lines XDG_..._DIR="$HOME/..." of a user-dirs.dirs file.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home);

}  // namespace umbra
