#include "umbra/app/storage_paths.h"

#include <cstdlib>

namespace umbra {
namespace {

std::string xdg_dir(const char* var, const char* fallback_under_home) {
  const char* v = std::getenv(var);
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/" + fallback_under_home;
}

}  // namespace

StoragePaths storage_paths(const std::string& identifier) {
  return {xdg_dir("XDG_DATA_HOME", ".local/share") + "/" + identifier,
          xdg_dir("XDG_CACHE_HOME", ".cache") + "/" + identifier};
}

}  // namespace umbra
