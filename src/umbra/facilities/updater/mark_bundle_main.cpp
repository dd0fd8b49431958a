// Post-link step: rewrites the installer-kind marker of an executable in place.
// Usage: umbra_mark_bundle_tool <executable> <deb|rpm|appimage|msi|nsis>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/core/bundle_marker.h"

namespace {

// Maps the kind given on the command line to its three-letter marker code. An empty view means the
// kind is unknown.
std::string_view code_for(std::string_view kind) {
  if (kind == "deb") return "DEB";
  if (kind == "rpm") return "RPM";
  if (kind == "appimage") return "APP";
  if (kind == "msi") return "MSI";
  if (kind == "nsis") return "NSS";
  return {};
}

bool is_code(std::string_view s) {
  for (char c : s)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <executable> <deb|rpm|appimage|msi|nsis>\n", argv[0]);
    return 2;
  }
  std::string_view code = code_for(argv[2]);
  if (code.empty()) {
    std::fprintf(stderr, "unknown installer kind: %s\n", argv[2]);
    return 2;
  }
  std::fstream file(argv[1], std::ios::in | std::ios::out | std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  // The whole file is read into memory so every marker can be found before anything is written.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string_view prefix = umbra::bundle_marker::kBundleMarkerPrefix;
  std::vector<std::size_t> spots;
  // Searching again from at + 1 also finds overlapping occurrences.
  for (std::size_t at = bytes.find(prefix); at != std::string::npos;
       at = bytes.find(prefix, at + 1)) {
    std::size_t code_at = at + prefix.size();
    // A spot counts only when the prefix is followed by three capital letters and then a NUL byte
    // or the end of the file.
    if (code_at + 3 <= bytes.size() && is_code(std::string_view(bytes).substr(code_at, 3)) &&
        (code_at + 3 == bytes.size() || bytes[code_at + 3] == '\0'))
      spots.push_back(code_at);
  }
  if (spots.empty()) {
    std::fprintf(stderr, "no installer-kind marker in %s\n", argv[1]);
    return 1;
  }
  // Reading to the end set eofbit, and without clearing it the seeks and writes below would fail.
  file.clear();
  for (std::size_t at : spots) {
    file.seekp(static_cast<std::streamoff>(at));
    file.write(code.data(), 3);
  }
  file.flush();
  // Returns 0 only if the writes and the flush left the stream good. Usage errors return 2 and
  // other failures 1.
  return file ? 0 : 1;
}
