#pragma once
// The installer kind this executable was packaged as. The packaging step
// rewrites a fixed marker in the executable's read-only data after linking
// (umbra_mark_bundle in MarkBundle.cmake); an unmarked build reports "unknown".
#include <cstddef>
#include <string_view>

namespace umbra {

// "deb", "rpm", "appimage", "msi", "nsis" or "unknown".
std::string_view bundle_type();

namespace bundle_marker {
// The marker's fixed part; the three letters after it name the kind.
inline constexpr std::string_view kBundleMarkerPrefix = "__UMBRA_BUNDLE_KIND_VAR_";
inline constexpr std::size_t kBundleMarkerSize = 27;
// Kind name for the marker's last three letters.
std::string_view bundle_type_for_code(std::string_view code);
}  // namespace bundle_marker

}  // namespace umbra
