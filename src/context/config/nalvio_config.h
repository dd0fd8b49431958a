#pragma once
// The program's compiled-in configuration: identity, the one window,
// security, build, packaging, facility settings and package information.
#include "umbra/core/app_config.h"

namespace nalvio::context {

inline constexpr const char* kProductName = "Nalvio";
inline constexpr const char* kVersion = "1.153.0";
inline constexpr const char* kIdentifier = "app.nalvio.desktop";
// The origin the web application is served from: nalvio://localhost.
inline constexpr const char* kAppScheme = "nalvio";
inline constexpr const char* kAppHost = "localhost";
inline umbra::AppOrigin app_origin() { return {kAppScheme, kAppHost}; }

umbra::WindowSettings main_window_settings();
umbra::Json updater_settings();

// Fails only if one of the constants does not parse.
umbra::Result<umbra::AppConfig> make_app_config();
umbra::Result<umbra::PackageInfo> make_package_info();

}  // namespace nalvio::context
