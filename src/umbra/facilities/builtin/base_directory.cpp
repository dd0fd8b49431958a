/*
 * Resolves each BaseDirectory to a path using only the DirectoryEnvironment: environment
 * variables, the parsed user-dirs map, the application identifier and the executable directory.
 * find returns an optional path, and the app-specific directories call find again for their base
 * directory. base_directory turns a missing result into the "unknown path" error and normalizes
 * any path it finds. parse_user_dirs builds the user_dirs map that find later reads.
 */
#include "umbra/facilities/builtin/base_directory.h"

#include "umbra/facilities/builtin/posix_path.h"
#include "umbra/platform/user_folders.h"

namespace umbra {
namespace {

std::optional<std::string> absolute_env(const DirectoryEnvironment& e, std::string_view name) {
  // e.env returns no value for a variable that is unset or empty, so both cases fall through to
  // std::nullopt.
  auto v = e.env(name);
  // Relative values are invalid by the XDG rules and ignored.
  if (v && posix_path::is_absolute(*v)) return v;
  return std::nullopt;
}

std::optional<std::string> home(const DirectoryEnvironment& e) {
  return platform::home_from_environment(e.env);
}

// Passes the home directory so platform::user_folder can fall back under it. The tests show Config
// becoming "/home/u/.config" when only HOME is set.
std::optional<std::string> xdg(const DirectoryEnvironment& e, platform::UserFolder folder) {
  return platform::user_folder(folder, e.env, home(e));
}

std::optional<std::string> user_dir(const DirectoryEnvironment& e, const std::string& name) {
  auto it = e.user_dirs.find(name);
  // Relative entries are ignored, like relative XDG variables, so the directory comes out as
  // unknown.
  if (it != e.user_dirs.end() && posix_path::is_absolute(it->second)) return it->second;
  return std::nullopt;
}

std::optional<std::string> under_app(std::optional<std::string> base,
                                     const DirectoryEnvironment& e) {
  // An empty identifier would make the app directories the same as the shared base directory, so
  // they count as undefined.
  if (!base || e.identifier.empty()) return std::nullopt;
  return posix_path::join({*base, e.identifier});
}

std::optional<std::string> find(BaseDirectory d, const DirectoryEnvironment& e) {
  switch (d) {
    case BaseDirectory::Audio:
      return user_dir(e, "XDG_MUSIC_DIR");
    case BaseDirectory::Cache:
      return xdg(e, platform::UserFolder::Cache);
    case BaseDirectory::Config:
      return xdg(e, platform::UserFolder::Config);
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return xdg(e, platform::UserFolder::Data);
    case BaseDirectory::Document:
      return user_dir(e, "XDG_DOCUMENTS_DIR");
    case BaseDirectory::Download:
      return user_dir(e, "XDG_DOWNLOAD_DIR");
    case BaseDirectory::Picture:
      return user_dir(e, "XDG_PICTURES_DIR");
    case BaseDirectory::Public:
      return user_dir(e, "XDG_PUBLICSHARE_DIR");
    case BaseDirectory::Video:
      return user_dir(e, "XDG_VIDEOS_DIR");
    case BaseDirectory::Desktop:
      return user_dir(e, "XDG_DESKTOP_DIR");
    case BaseDirectory::Template:
      return user_dir(e, "XDG_TEMPLATES_DIR");
    case BaseDirectory::Resource:
      // An empty executable_dir means the program's resources have no known location.
      if (e.executable_dir.empty()) return std::nullopt;
      return e.executable_dir;
    case BaseDirectory::Temp:
      if (auto t = absolute_env(e, "TMPDIR")) return t;
      // Unlike the other directories, Temp is never unknown.
      return std::string("/tmp");
    case BaseDirectory::AppConfig:
      // For example, with XDG_CONFIG_HOME=/cfg and identifier com.example.app, this gives
      // "/cfg/com.example.app".
      return under_app(find(BaseDirectory::Config, e), e);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
      return under_app(find(BaseDirectory::Data, e), e);
    case BaseDirectory::AppCache:
      return under_app(find(BaseDirectory::Cache, e), e);
    case BaseDirectory::AppLog: {
      auto data = under_app(find(BaseDirectory::Data, e), e);
      if (!data) return std::nullopt;
      return posix_path::join({*data, "logs"});
    }
    case BaseDirectory::Executable:
      return xdg(e, platform::UserFolder::Executables);
    // Fonts sit under the shared Data directory, not under the app's own directory.
    case BaseDirectory::Font: {
      auto data = find(BaseDirectory::Data, e);
      if (!data) return std::nullopt;
      return posix_path::join({*data, "fonts"});
    }
    case BaseDirectory::Home:
      return home(e);
    case BaseDirectory::Runtime:
      return xdg(e, platform::UserFolder::Runtime);
  }
  // Reached only for values outside the enumerators, such as a number cast from an out-of-range
  // page argument.
  return std::nullopt;
}

}  // namespace

Result<std::string> base_directory(BaseDirectory directory, const DirectoryEnvironment& env) {
  auto dir = find(directory, env);
  if (!dir) return make_error("unknown path");
  // Normalizing removes trailing slashes and ".." segments, so "/srv/music/" comes back as
  // "/srv/music".
  return posix_path::normalize(*dir);
}

std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; in that case it is taken whole and the loop then ends.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Only leading blanks are trimmed, so the name runs up to '=' exactly as written.
    std::string name(line.substr(0, eq));
    std::string_view value = line.substr(eq + 1);
    // Values are "$HOME/relative" or "/absolute", in double quotes.
    if (value.size() < 2 || value.front() != '"') continue;
    // Anything after the closing quote is ignored.
    std::size_t close = value.find('"', 1);
    if (close == std::string_view::npos) continue;
    value = value.substr(1, close - 1);
    std::string path;
    if (value.starts_with("$HOME")) {
      std::string_view rest = value.substr(5);
      // "$HOME" must be followed by '/' or nothing, so "$HOMEx" is skipped.
      if (!rest.empty() && rest.front() != '/') continue;
      path = std::string(home) + std::string(rest);
    } else if (value.starts_with("/")) {
      path = std::string(value);
    } else {
      continue;
    }
    // A name that appears again overwrites its earlier entry.
    out[name] = posix_path::normalize(path);
  }
  return out;
}

}  // namespace umbra
