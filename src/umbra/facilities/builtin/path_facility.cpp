/*
 * Provides the "path" commands: text operations that delegate to `posix_path`, "join" and
 * "resolve", and "resolve_directory". Each command reads its arguments with the shared helpers and
 * wraps the result in `Json`. "resolve_directory" builds a fresh `DirectoryEnvironment` from the
 * environment, the executable's location and the user-dirs file on each call, then asks
 * `base_directory` for the folder.
 */
#include "umbra/facilities/builtin/path_facility.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation_args.h"
#include "umbra/facilities/builtin/base_directory.h"
#include "umbra/facilities/builtin/posix_path.h"
#include "umbra/platform/process.h"
#include "umbra/platform/user_folders.h"

namespace umbra {
namespace {

// A file that cannot be opened yields an empty string rather than an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DirectoryEnvironment directory_environment(const std::string& identifier) {
  DirectoryEnvironment e;
  e.env = platform::environment_variable;
  e.identifier = identifier;
  // `executable_dir` is left unset when the executable's path cannot be resolved.
  if (auto exe = platform::resolved_own_executable())
    e.executable_dir = std::filesystem::path(*exe).parent_path().string();
  auto home = platform::home_from_environment(e.env);
  auto config = platform::user_folder(platform::UserFolder::Config, e.env, home);
  // User folders are parsed only when both home and the config folder are known.
  if (home && config) e.user_dirs = parse_user_dirs(read_file(*config + "/user-dirs.dirs"), *home);
  return e;
}

std::string current_dir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // "/" is used when the working directory cannot be read.
  return ec ? std::string("/") : cwd.string();
}

template <class F>
Result<Json> with_path(Invocation& call, F&& f) {
  auto path = string_arg(call, "path");
  if (!path) return path.error();
  // Whatever `f` returns, a string or a bool, becomes the JSON result.
  return Json(f(*path));
}

Result<Json> resolve_directory(Invocation& call) {
  auto dir = unsigned_arg(call, "directory");
  if (!dir) return dir.error();
  // Only values from 1 to `kLastBaseDirectory` name a base directory; 0 is rejected.
  if (*dir < 1 || *dir > static_cast<std::uint64_t>(kLastBaseDirectory))
    return invalid_arg(call, "directory", "a base directory");
  auto extra = optional_string_arg(call, "path");
  if (!extra) return extra.error();
  auto base = base_directory(static_cast<BaseDirectory>(*dir),
                             directory_environment(call.app.config().identifier));
  if (!base) return base.error();
  // A missing or empty `path` returns the base unchanged. Otherwise `join` also normalises the
  // base.
  if (!*extra || (*extra)->empty()) return Json(*base);
  return Json(posix_path::join({*base, **extra}));
}

Result<Json> join_paths(Invocation& call, bool resolve) {
  auto paths = string_list_arg(call, "paths");
  if (!paths) return paths.error();
  // "resolve" starts from the process working directory.
  return Json(resolve ? posix_path::resolve(current_dir(), *paths) : posix_path::join(*paths));
}

template <class F>
Command path_command(std::string_view name, F f) {
  return {name, [f](Invocation& call) { return with_path(call, f); }};
}

class PathFacility : public Facility {
 public:
  std::string_view name() const override { return "path"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  std::vector<Command> commands_ = {
      {"basename",
       [](Invocation& call) -> Result<Json> {
         // `ext` is read first, so its error is reported before any error for `path`.
         auto ext = optional_string_arg(call, "ext");
         if (!ext) return ext.error();
         return with_path(call, [&](const std::string& p) {
           // An empty suffix strips nothing.
           return posix_path::basename(p, ext->value_or(""));
         });
       }},
      path_command("dirname", [](const std::string& p) { return posix_path::dirname(p); }),
      path_command("extname", [](const std::string& p) { return posix_path::extname(p); }),
      path_command("is_absolute", [](const std::string& p) { return posix_path::is_absolute(p); }),
      path_command("normalize", [](const std::string& p) { return posix_path::normalize(p); }),
      {"join", [](Invocation& call) { return join_paths(call, false); }},
      {"resolve", [](Invocation& call) { return join_paths(call, true); }},
      {"resolve_directory", resolve_directory},
  };
};

}  // namespace

std::unique_ptr<Facility> make_path_facility() { return std::make_unique<PathFacility>(); }

}  // namespace umbra
