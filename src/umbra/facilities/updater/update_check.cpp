/*
 * Asks update endpoints for a release manifest and turns it into an Update. check_for_update tries
 * the endpoints in order. For each one it expands the URL placeholders, downloads the JSON under a
 * size cap, parses it under a nesting limit and reads it with read_manifest, and the first usable
 * manifest ends the search. Its version is compared with the running one, and the download entry
 * is picked from the manifest by the keys platform_keys builds. update_metadata turns an Update
 * into the JSON object reported back.
 */
#include "umbra/facilities/updater/update_check.h"

#include <curl/curl.h>

#include "umbra/core/json_nesting.h"
#include "umbra/facilities/updater/update_download.h"
#include "umbra/facilities/updater/update_manifest.h"

namespace umbra::updater {
namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The next search starts after the inserted text, so a replacement that contains the placeholder
  // is not expanded again.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Copying and writing out a document recurse once per level; a deeper answer
// would overflow the worker's stack later on.
constexpr std::size_t kMaxDepth = 128;

Result<Json> parse_body(const std::string& body) {
  // Depth is measured before parsing, so an over-deep body never reaches the recursive parser.
  if (json_nesting_depth(body) > kMaxDepth)
    return make_error("the updater response nests deeper than " + std::to_string(kMaxDepth) +
                      " levels");
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    return make_error(e.what());
  }
}

Status check_url(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u) return make_error("out of memory");
  // Only a malformed URL fails here. CURLU_NON_SUPPORT_SCHEME lets schemes curl cannot fetch pass
  // the parse.
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return make_error(curl_url_strerror(rc));
  return ok_status();
}

std::string quoted_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  // Example: keys a and b give ["a", "b"].
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", \"" : "\"") + keys[i] + "\"";
  return out + "]";
}

Result<PlatformEntry> choose_download(const UpdateManifest& m, const UpdaterTarget& target,
                                      const CheckOptions& options) {
  // A target given in the options replaces the derived fallback list.
  std::vector<std::string> keys =
      options.target ? std::vector<std::string>{*options.target} : platform_keys(target);
  // A manifest without a platforms object uses its everywhere entry for every target.
  if (!m.platforms) return *m.everywhere;
  // Keys are tried in their own order, so the bundle-specific key wins even when the plain entry
  // comes first in the manifest.
  for (const std::string& key : keys)
    for (const auto& [name, entry] : *m.platforms)
      if (name == key) return entry;
  if (options.target)
    return make_error("the platform `" + *options.target +
                      "` was not found in the response `platforms` object");
  return make_error("None of the fallback platforms `" + quoted_list(keys) +
                    "` were found in the response `platforms` object");
}

}  // namespace

std::string expand_endpoint(std::string url, const UpdaterTarget& t) {
  // current_version has no string member and takes the formatted version instead.
  const std::pair<std::string_view, const std::string*> names[] = {{"current_version", nullptr},
                                                                   {"target", &t.target},
                                                                   {"arch", &t.arch},
                                                                   {"bundle_type", &t.bundle_type}};
  const std::string version = t.current_version.to_string();
  // Percent-encoded braces are replaced first, then literal ones. Example: /{{target}}/{{arch}}
  // with target t and arch a becomes /t/a.
  for (bool encoded : {true, false}) {
    for (const auto& [name, value] : names) {
      std::string placeholder =
          encoded ? "%7B%7B" + std::string(name) + "%7D%7D" : "{{" + std::string(name) + "}}";
      replace_all(url, placeholder, value ? *value : version);
    }
  }
  return url;
}

std::vector<std::string> platform_keys(const UpdaterTarget& t) {
  std::vector<std::string> keys;
  // Example: target windows, arch x86_64 and bundle type msi give windows-x86_64-msi and then
  // windows-x86_64. A bundle type of unknown gives only the second.
  if (t.bundle_type != "unknown") keys.push_back(t.target + "-" + t.arch + "-" + t.bundle_type);
  keys.push_back(t.target + "-" + t.arch);
  return keys;
}

Result<std::shared_ptr<Update>> check_for_update(const std::vector<std::string>& endpoints,
                                                 const UpdaterTarget& target,
                                                 const CheckOptions& options,
                                                 const TransportPolicy& policy) {
  if (endpoints.empty()) return make_error(kNoEndpoints);

  std::optional<std::string> remembered;
  std::optional<std::pair<UpdateManifest, Json>> found;
  for (const std::string& endpoint : endpoints) {
    HttpRequest request;
    request.url = expand_endpoint(endpoint, target);
    // A malformed endpoint ends the whole check instead of moving on to the next endpoint.
    if (auto s = check_url(request.url); !s) return s.error();
    request.headers = options.headers;
    request.accept = "application/json";
    request.timeout = options.timeout;
    request.proxy = options.proxy;
    request.stop = options.stop;

    std::string body;
    bool too_large = false;
    auto on_head = [&too_large](const HttpResponseHead& head) {
      // A non-2xx head is refused, and the loop below then moves on to the next endpoint.
      if (head.status < 200 || head.status > 299) return false;
      // Refused before the first byte when announced; counted as it comes otherwise.
      if (auto length = head.header("Content-Length"))
        if (auto n = parse_content_length(*length)) too_large = *n > kMaxManifestBytes;
      return !too_large;
    };
    auto on_body = [&body, &too_large](std::span<const std::uint8_t> piece) {
      // The piece is compared with the remaining room. That subtraction cannot underflow, because
      // body never grows past kMaxManifestBytes.
      too_large = piece.size() > kMaxManifestBytes - body.size();
      if (too_large) return false;
      body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return true;
    };
    HttpOutcome out = http_get(request, policy, on_head, on_body);
    // Cancellation ends the check at once, before any other endpoint is tried.
    if (out.cancelled) return make_error(*out.error);
    if (too_large) return make_error(kManifestTooLarge);
    if (!out.head) {
      // A request that got no response is remembered and the next endpoint is tried. The message
      // is reported only if no later endpoint succeeds.
      remembered = out.error.value_or("request failed");
      continue;
    }
    // Non-2xx answers are skipped without being remembered. If every endpoint answers that way,
    // the result is kNoValidRelease.
    if (out.head->status < 200 || out.head->status > 299) continue;
    // 204 No Content means no update, returned as an empty pointer.
    if (out.head->status == 204) return std::shared_ptr<Update>();
    if (out.error) return make_error(*out.error);  // the body could not be read

    auto parsed = parse_body(body);
    // Unparsable JSON fails the check outright. A manifest that read_manifest rejects is only
    // remembered, and the next endpoint is tried.
    if (!parsed) return parsed.error();
    Json json = std::move(*parsed);
    auto manifest = read_manifest(json);
    if (!manifest) {
      remembered = manifest.error().message;
      continue;
    }
    remembered.reset();
    found.emplace(std::move(*manifest), std::move(json));
    break;
  }
  if (remembered) return make_error(*remembered);
  if (!found) return make_error(kNoValidRelease);

  const UpdateManifest& m = found->first;
  // With downgrades allowed, any different version counts; otherwise only a strictly newer one
  // does. Example: running 1.2.0 and offered 1.1.0 gives an update only with allow_downgrades.
  bool wanted = options.allow_downgrades ? m.version != target.current_version
                                         : m.version > target.current_version;
  // An empty pointer, not an error, means the running version is already wanted.
  if (!wanted) return std::shared_ptr<Update>();

  auto download = choose_download(m, target, options);
  if (!download) return download.error();
  auto update = std::make_shared<Update>();
  update->current_version = target.current_version;
  update->version = m.version;
  update->download_url = std::move(download->url);
  update->signature = std::move(download->signature);
  update->notes = m.notes;
  update->date = m.pub_date;
  // The parsed JSON is kept whole, so callers can see fields the manifest type does not carry.
  update->raw_json = std::move(found->second);
  return update;
}

// Keys are camelCase, and a missing date or notes becomes JSON null instead of being left out.
Json update_metadata(const Update& u, std::uint32_t rid) {
  Json out = Json::object();
  out["rid"] = rid;
  out["currentVersion"] = u.current_version.to_string();
  out["version"] = u.version.to_string();
  out["date"] = u.date ? Json(*u.date) : Json(nullptr);
  out["body"] = u.notes ? Json(*u.notes) : Json(nullptr);
  out["rawJson"] = u.raw_json;
  return out;
}

}  // namespace umbra::updater
