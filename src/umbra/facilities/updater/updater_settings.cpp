/*
 * Turns the updater's settings object into UpdaterSettings, checking each field's type in turn and
 * returning at the first mismatch with an "invalid updater settings" error. Absent or null
 * optional fields keep the struct's defaults, and only pubkey is required. The dangerous flags are
 * read before the endpoints are checked, because each endpoint's scheme must be https unless
 * insecure_transport was set.
 */
#include "umbra/facilities/updater/updater_settings.h"

#include <curl/curl.h>

#include <memory>

namespace umbra::updater {
namespace {

Error settings_error(const std::string& what) {
  return make_error("invalid updater settings: " + what);
}

// An absent or null key reads as false, so each dangerous flag has to be switched on explicitly;
// any other non-boolean, such as the text "yes", is an error.
Result<bool> read_flag(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return false;
  if (!it->is_boolean()) return settings_error(std::string("`") + key + "` must be a boolean");
  return it->get<bool>();
}

// The scheme as a URL parser reads it, lower-cased; empty when the text is no absolute URL.
std::string url_scheme(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {};
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return {};
  std::string out(scheme);
  // The scheme text belongs to libcurl and must be released with curl_free.
  curl_free(scheme);
  return out;
}

}  // namespace

Result<UpdaterSettings> read_updater_settings(const Json& entry) {
  // This also refuses a null entry, the first of the test's refused cases.
  if (!entry.is_object()) return settings_error("expected an object");
  UpdaterSettings s;

  auto endpoints = entry.find("endpoints");
  if (endpoints != entry.end() && !endpoints->is_null()) {
    if (!endpoints->is_array()) return settings_error("`endpoints` must be an array of URLs");
    for (const Json& e : *endpoints) {
      if (!e.is_string()) return settings_error("`endpoints` must be an array of URLs");
      s.endpoints.push_back(e.get<std::string>());
    }
  }

  auto pubkey = entry.find("pubkey");
  // A pubkey that is present but not a string is reported the same way as a missing one.
  if (pubkey == entry.end() || !pubkey->is_string())
    return settings_error("missing field `pubkey`");
  s.pubkey = pubkey->get<std::string>();

  auto windows = entry.find("windows");
  if (windows != entry.end() && !windows->is_null()) {
    if (!windows->is_object()) return settings_error("`windows` must be an object");
    if (auto mode = windows->find("installMode"); mode != windows->end() && !mode->is_null()) {
      if (*mode == "basicUi")
        s.install_mode = InstallMode::BasicUi;
      else if (*mode == "quiet")
        s.install_mode = InstallMode::Quiet;
      else if (*mode == "passive")
        s.install_mode = InstallMode::Passive;
      else
        return settings_error("`windows.installMode` must be one of `basicUi`, `quiet`, `passive`");
    }
    if (auto args = windows->find("installerArgs"); args != windows->end() && !args->is_null()) {
      if (!args->is_array())
        return settings_error("`windows.installerArgs` must be an array of texts");
      for (const Json& a : *args) {
        if (!a.is_string())
          return settings_error("`windows.installerArgs` must be an array of texts");
        s.installer_args.push_back(a.get<std::string>());
      }
    }
  }

  // The dangerous flags are read here, ahead of the endpoint loop below, because that loop
  // consults insecure_transport.
  auto insecure = read_flag(entry, "dangerousInsecureTransportProtocol");
  if (!insecure) return insecure.error();
  s.insecure_transport = *insecure;
  auto certs = read_flag(entry, "dangerousAcceptInvalidCerts");
  if (!certs) return certs.error();
  s.accept_invalid_certs = *certs;
  auto hosts = read_flag(entry, "dangerousAcceptInvalidHostnames");
  if (!hosts) return hosts.error();
  s.accept_invalid_hostnames = *hosts;

  for (const std::string& e : s.endpoints) {
    std::string scheme = url_scheme(e);
    // Text with no scheme, such as "no url", gives an empty scheme and is reported as not a valid
    // URL.
    if (scheme.empty()) return settings_error("`" + e + "` is not a valid URL");
    if (scheme != "https" && !s.insecure_transport)
      return make_error("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return s;
}

}  // namespace umbra::updater
