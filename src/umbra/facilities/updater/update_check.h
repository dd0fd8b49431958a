#pragma once
// Asking the endpoints for a newer release.
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "umbra/app/resource_table.h"
#include "umbra/core/json.h"
#include "umbra/core/result.h"
#include "umbra/core/semver.h"
#include "umbra/facilities/updater/http_client.h"

namespace umbra::updater {

inline constexpr const char* kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidRelease =
    "Could not fetch a valid release JSON from the remote";

// Manifests are a few kilobytes; a larger answer is refused, not held.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{4} << 20;
inline constexpr const char* kManifestTooLarge = "the updater response is larger than 4 MiB";

// What the running program is and where it asks.
struct UpdaterTarget {
  SemVer current_version;
  std::string target = "windows";
  std::string arch = "x86_64";
  std::string bundle_type;  // "nsis", ... or "unknown"
};

struct CheckOptions {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::optional<std::string> target;  // a platform key instead of the build's own
  bool allow_downgrades = false;
  std::stop_token stop;  // cancels the check's transfers
};

// An update found by a check, kept in the web view's resource table.
struct Update : Resource {
  SemVer current_version;
  SemVer version;
  std::string download_url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  Json raw_json;
};

// The address with every placeholder replaced, encoded forms first.
std::string expand_endpoint(std::string url, const UpdaterTarget& target);

// Platform keys in the order they are tried.
std::vector<std::string> platform_keys(const UpdaterTarget& target);

// Null when there is no update.
Result<std::shared_ptr<Update>> check_for_update(const std::vector<std::string>& endpoints,
                                                 const UpdaterTarget& target,
                                                 const CheckOptions& options,
                                                 const TransportPolicy& policy);

// The answer of the check command for an update held under rid.
Json update_metadata(const Update& update, std::uint32_t rid);

}  // namespace umbra::updater
