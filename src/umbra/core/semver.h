#pragma once
// Semantic versions with precedence: major, minor, patch numerically, then
// pre-release; build metadata is compared last so that 1.0.0+1 > 1.0.0.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/core/result.h"

namespace umbra {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers
  std::vector<std::string> build;  // dot-separated identifiers

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace umbra
