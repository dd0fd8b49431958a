/*
 * Builds the program's compiled-in configuration from the constants: the main window's settings,
 * the updater's settings, the application configuration and the package information. Each call
 * builds fresh values, with no state shared between them. make_app_config can fail only on the
 * development address check, and make_package_info only if the version text does not parse.
 */
#include "context/config/nalvio_config.h"

#include "context/config/nalvio_update_source.h"
#include "umbra/core/bundle_marker.h"

namespace nalvio::context {
namespace {

// A URL is accepted when it has a scheme, "://" and a host.
bool looks_like_url(const std::string& text) {
  auto p = text.find("://");
  return p != std::string::npos && p > 0 && p + 3 < text.size();
}

}  // namespace

umbra::WindowSettings main_window_settings() {
  umbra::WindowSettings w;  // framework defaults, then what this program changes
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 1280;
  w.height = 800;
  w.minWidth = 960;
  w.minHeight = 600;
  w.decorations = false;  // the web application draws its own title bar
  w.zoomHotkeysEnabled = true;
  return w;
}

// Members are inserted as endpoints then pubkey, and the test checks that this order is kept.
umbra::Json updater_settings() {
  umbra::Json u = umbra::Json::object();
  u["endpoints"] = umbra::Json::array({kUpdateEndpoint});
  u["pubkey"] = kUpdatePublicKey;
  return u;
}

umbra::Result<umbra::AppConfig> make_app_config() {
  umbra::AppConfig c;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kIdentifier;
  c.origin = app_origin();
  c.windows.push_back(main_window_settings());
  c.build.dev_url = "http://localhost:5173/";
  if (!looks_like_url(c.build.dev_url)) return umbra::make_error("invalid development address");
  c.build.frontend_dist = "../web/build";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  c.bundle_type = std::string(umbra::bundle_type());
  // The settings are stored under the "updater" key, which is where the test reads them.
  c.plugins.emplace("updater", updater_settings());
  return c;
}

umbra::Result<umbra::PackageInfo> make_package_info() {
  auto version = umbra::SemVer::parse(kVersion);
  // A version text that does not parse returns the parser's error unchanged.
  if (!version) return version.error();
  return umbra::PackageInfo{
      kProductName, *version, "Nalvio",
      "Nalvio \xE2\x80\x94 inventario, ventas y gesti\xC3\xB3n de restaurantes", "app"};
}

}  // namespace nalvio::context
