#include "umbra/assets/file_key.h"

namespace umbra {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive_or_share_prefix(std::string_view text) {
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return true;
  return text.starts_with("\\\\");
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
  if (key.empty()) key = "/";
  return key;
}

}  // namespace umbra
