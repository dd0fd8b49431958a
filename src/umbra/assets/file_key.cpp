#include "umbra/assets/file_key.h"

#include <algorithm>

namespace umbra {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Leading separators do not hide a prefix: a drive letter in the first
// segment, or two backslashes among the separators before it, still count.
bool has_drive_or_share_prefix(std::string_view text) {
  const std::size_t first = std::min(text.find_first_not_of("/\\"), text.size());
  if (text.substr(0, first).find("\\\\") != std::string_view::npos) return true;
  const std::string_view rest = text.substr(first);
  return rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':';
}

}  // namespace

std::string make_file_key(std::string_view text) {
  if (has_drive_or_share_prefix(text)) return {};
  std::string key;
  key.reserve(text.size() + 1);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view segment = text.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  // push_back, not assignment from a literal: GCC 12 reports a false -Wrestrict there.
  if (key.empty()) key.push_back('/');
  return key;
}

}  // namespace umbra
