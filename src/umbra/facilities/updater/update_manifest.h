#pragma once
// The JSON document an update endpoint answers with.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "umbra/core/json.h"
#include "umbra/core/result.h"
#include "umbra/core/semver.h"

namespace umbra::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;  // Base64 of the detached minisign signature file
};

struct UpdateManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, as received
  // In the manifest's order; absent when the manifest names one download for every platform.
  std::optional<std::vector<std::pair<std::string, PlatformEntry>>> platforms;
  std::optional<PlatformEntry> everywhere;  // top-level "url" and "signature"
};

// A version text with any leading letters v dropped.
Result<SemVer> parse_version_text(std::string_view text);

Result<UpdateManifest> read_manifest(const Json& json);

}  // namespace umbra::updater
