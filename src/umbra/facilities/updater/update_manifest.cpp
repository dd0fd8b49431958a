/*
 * Turns the JSON that an update endpoint returns into an UpdateManifest, stopping at the first
 * problem with an error text. The version comes from "version", or from "name" when that is
 * absent, with leading v letters removed before SemVer parsing. Notes and pub_date are optional,
 * and pub_date must pass the RFC 3339 check. When a "platforms" object exists, its entries are
 * read in order and the top-level url and signature are ignored. Otherwise both top-level fields
 * are required and become the one entry for every platform. libcurl's URL parser checks each
 * download URL.
 */
#include "umbra/facilities/updater/update_manifest.h"

#include <curl/curl.h>

#include <memory>

#include "umbra/facilities/updater/rfc3339.h"

namespace umbra::updater {
namespace {

// A JSON null counts as absent, so optional fields may be null and required ones report as
// missing.
const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

Result<std::optional<std::string>> optional_text(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string())
    return make_error(std::string("invalid type for `") + key + "`: expected a string");
  return std::optional<std::string>(v->get<std::string>());
}

Status check_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return make_error("invalid value for `url`: out of memory");
  // CURLU_NON_SUPPORT_SCHEME lets any scheme through; only the URL's syntax is judged.
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return make_error("invalid value for `url`: " + std::string(curl_url_strerror(rc)));
  return ok_status();
}

Result<PlatformEntry> read_platform(const std::string& key, const Json& v) {
  if (!v.is_object())
    return make_error("invalid type for platform `" + key + "`: expected an object");
  PlatformEntry e;
  // Fields are checked in the order url, signature, so a platform missing both reports url.
  for (const char* field : {"url", "signature"}) {
    const Json* f = member(v, field);
    if (!f)
      return make_error(std::string("missing field `") + field + "` for platform `" + key + "`");
    if (!f->is_string())
      return make_error(std::string("invalid type for `") + field + "`: expected a string");
    (field[0] == 'u' ? e.url : e.signature) = f->get<std::string>();
  }
  if (auto s = check_url(e.url); !s) return s.error();
  return e;
}

}  // namespace

Result<SemVer> parse_version_text(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return SemVer::parse(text);
}

Result<UpdateManifest> read_manifest(const Json& json) {
  if (!json.is_object())
    return make_error("invalid type: expected the update manifest to be an object");
  UpdateManifest m;

  const Json* version = member(json, "version");
  // "name" is consulted only when "version" is absent or null.
  if (!version) version = member(json, "name");
  if (!version) return make_error("missing field `version`");
  if (!version->is_string()) return make_error("invalid type for `version`: expected a string");
  auto parsed = parse_version_text(version->get_ref<const std::string&>());
  if (!parsed) return make_error("invalid value for `version`: " + parsed.error().message);
  m.version = std::move(*parsed);

  auto notes = optional_text(json, "notes");
  if (!notes) return notes.error();
  m.notes = std::move(*notes);

  auto date = optional_text(json, "pub_date");
  if (!date) return date.error();
  if (*date) {
    // rfc3339_problem gives empty text for a valid date and the reason otherwise.
    if (std::string why = rfc3339_problem(**date); !why.empty())
      return make_error("invalid value for `pub_date`: " + why);
    m.pub_date = std::move(*date);
  }

  if (const Json* platforms = member(json, "platforms")) {
    if (!platforms->is_object())
      return make_error("invalid type for `platforms`: expected an object");
    // Engaged even for an empty platforms object, which then gives no entries and no everywhere
    // download.
    m.platforms.emplace();
    for (auto it = platforms->begin(); it != platforms->end(); ++it) {
      auto entry = read_platform(it.key(), it.value());
      if (!entry) return entry.error();
      m.platforms->emplace_back(it.key(), std::move(*entry));
    }
    // Returning here skips the top-level url and signature entirely, even when they are malformed.
    return m;
  }

  auto url = optional_text(json, "url");
  if (!url) return url.error();
  if (!*url) return make_error("the `url` field was not set on the updater response");
  auto signature = optional_text(json, "signature");
  if (!signature) return signature.error();
  if (!*signature) return make_error("the `signature` field was not set on the updater response");
  // The URL is checked only once both fields are present, so a missing signature is reported
  // before a malformed url.
  if (auto s = check_url(**url); !s) return s.error();
  m.everywhere = PlatformEntry{std::move(**url), std::move(**signature)};
  return m;
}

}  // namespace umbra::updater
