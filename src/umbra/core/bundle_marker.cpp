#include "umbra/core/bundle_marker.h"

#include <cstring>

namespace umbra {
namespace {

// Kept as its own object so the packaging step finds it once in the file;
// the reader goes through an opaque pointer so the compiler cannot fold it.
[[gnu::used]] const char kBundleMarker[] = "__UMBRA_BUNDLE_KIND_VAR_UNK";
static_assert(sizeof(kBundleMarker) == bundle_marker::kBundleMarkerSize + 1);

}  // namespace

namespace bundle_marker {
std::string_view bundle_type_for_code(std::string_view code) {
  if (code == "DEB") return "deb";
  if (code == "RPM") return "rpm";
  if (code == "APP") return "appimage";
  if (code == "MSI") return "msi";
  if (code == "NSS") return "nsis";
  return "unknown";
}
}  // namespace bundle_marker

std::string_view bundle_type() {
  const char* marker = kBundleMarker;
  asm volatile("" : "+r"(marker));
  char code[3];
  std::memcpy(code, marker + bundle_marker::kBundleMarkerSize - 3, 3);
  return bundle_marker::bundle_type_for_code(std::string_view(code, 3));
}

}  // namespace umbra
