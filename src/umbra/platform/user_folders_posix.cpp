/*
 * Resolves the user's XDG folders. Each UserFolder maps to a variable and an optional default
 * under home, and a variable counts only when it holds an absolute path.
 */
#include "umbra/platform/user_folders.h"

namespace umbra::platform {
namespace {

struct Rule {
  const char* variable;
  const char* under_home;  // nullptr: no default
};

Rule rule(UserFolder folder) {
  switch (folder) {
    case UserFolder::Data:
      return {"XDG_DATA_HOME", ".local/share"};
    case UserFolder::Cache:
      return {"XDG_CACHE_HOME", ".cache"};
    case UserFolder::Config:
      return {"XDG_CONFIG_HOME", ".config"};
    case UserFolder::Executables:
      return {"XDG_BIN_HOME", ".local/bin"};
    case UserFolder::Runtime:
      return {"XDG_RUNTIME_DIR", nullptr};
  }
  return {"", nullptr};
}

std::optional<std::string> absolute_variable(const EnvironmentLookup& env, const char* name) {
  auto v = env(name);
  if (v && !v->empty() && v->front() == '/') return v;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> home_from_environment(const EnvironmentLookup& env) {
  return absolute_variable(env, "HOME");
}

std::optional<std::string> user_folder(UserFolder folder, const EnvironmentLookup& env,
                                       const std::optional<std::string>& home) {
  Rule r = rule(folder);
  if (auto v = absolute_variable(env, r.variable)) return v;
  // Runtime has no default, so without its variable it gives nothing even when home is known.
  if (!r.under_home || !home) return std::nullopt;
  return *home + "/" + r.under_home;
}

std::string user_temp_folder(const EnvironmentLookup& env) {
  // Unlike the XDG variables, TMPDIR is taken as given, whether relative or not.
  return env("TMPDIR").value_or("/tmp");
}

}  // namespace umbra::platform
