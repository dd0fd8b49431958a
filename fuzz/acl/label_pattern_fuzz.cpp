// LabelPattern over arbitrary patterns and labels (split at the first NUL):
// compiling either fails cleanly or yields a pattern that matches without
// crashing, and it agrees with fnmatch(3) on the syntax the two share.
#include <fnmatch.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "umbra/acl/label_pattern.h"

namespace {
bool ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\0');
  const std::string_view text = input.substr(0, split);
  const std::string_view label = split == std::string_view::npos ? text : input.substr(split + 1);
  auto pattern = umbra::LabelPattern::compile(text);
  if (!pattern) return 0;
  const bool matched = pattern->matches(label);
  if (text.find_first_of("*?[\\") == std::string_view::npos && matched != (text == label))
    std::abort();
  if (text.find_first_of("?[\\") == std::string_view::npos && text == label && !matched)
    std::abort();
  // fnmatch also knows "[:alpha:]"-style classes, which labels do not use; and
  // in the C locale it matches bytes where patterns match UTF-8 characters.
  if (ascii(text) && ascii(label) && text.find("[:") == std::string_view::npos &&
      text.find("[=") == std::string_view::npos && text.find("[.") == std::string_view::npos &&
      label.find('\0') == std::string_view::npos) {
    const std::string p(text), l(label);
    if (matched != (fnmatch(p.c_str(), l.c_str(), 0) == 0)) std::abort();
  }
  return 0;
}
