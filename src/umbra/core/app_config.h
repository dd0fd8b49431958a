#pragma once
// What an application is configured with. Filled once before the event loop
// exists and read-only afterwards.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "umbra/core/app_origin.h"
#include "umbra/core/json.h"
#include "umbra/core/semver.h"
#include "umbra/core/window_settings.h"

namespace umbra {

// An RGBA picture that points at data it does not own (read-only data of the program).
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SecurityConfig {
  std::optional<std::string> csp;                            // none: no policy is sent
  std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
};

struct BuildConfig {
  std::string dev_url;        // where a development server answers; unused by a release
  std::string frontend_dist;  // the web build output, relative to the shell's folder
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppOrigin origin;  // where the application's pages are served from
  std::vector<WindowSettings> windows;
  SecurityConfig security;
  BuildConfig build;
  std::vector<std::string> bundle_icons;
  // The installer kind this executable was packaged as ("deb", "unknown", ...);
  // none: the application does not tell.
  std::optional<std::string> bundle_type;
  std::map<std::string, Json> plugins;  // facility name -> its settings
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // internal package name
};

}  // namespace umbra
