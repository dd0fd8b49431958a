/*
 * Parses, prints and orders semantic versions. parse takes the text after the first '+' as build
 * metadata, then the text after the first '-' in what is left as the pre-release. The remainder
 * must be three dot-separated numbers: major, minor and patch. The first failure is returned as
 * its Error. Ordering compares the three numbers, then the pre-release lists, then the build
 * lists.
 */
#include "umbra/core/semver.h"

#include <charconv>

namespace umbra {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_number(std::string_view s, std::string_view what) {
  // Only ASCII digits are accepted; an empty part also fails with "unexpected character".
  if (!is_digits(s)) return make_error("unexpected character in " + std::string(what) + " version");
  // "0" is allowed, "01" is rejected.
  if (s.size() > 1 && s[0] == '0')
    return make_error("invalid leading zero in " + std::string(what) + " version");
  std::uint64_t v = 0;
  // from_chars reports out of range for values above the largest 64-bit unsigned number, which is
  // answered as exceeding the maximum.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size())
    return make_error("value of " + std::string(what) + " version exceeds the maximum");
  return v;
}

Result<std::vector<std::string>> parse_idents(std::string_view s, bool numeric_rules,
                                              std::string_view what) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches "1.0.0-a..b", a trailing dot and an empty list after '-' or '+'.
    if (id.empty()) return make_error("empty identifier segment in " + std::string(what));
    for (char c : id)
      if (!is_ident_char(c)) return make_error("unexpected character in " + std::string(what));
    // The leading-zero rule covers all-digit pre-release identifiers only: "01" fails, "0a"
    // passes, and build metadata (numeric_rules false) allows both.
    if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0')
      return make_error("invalid leading zero in " + std::string(what) + " identifier");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Identifier lists compare piecewise: numeric < alphanumeric, numbers by value,
// texts by bytes, and a shorter list first when one is a prefix of the other.
std::strong_ordering compare_idents(const std::vector<std::string>& a,
                                    const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = is_digits(a[i]), bn = is_digits(b[i]);
    if (an && bn) {
      // Build metadata may carry leading zeros: compare the values, then the spelling.
      std::string_view x = a[i], y = b[i];
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      // With zeros stripped, more digits means a larger value, so numbers of any length compare
      // without converting and cannot overflow.
      if (x.size() != y.size()) return x.size() <=> y.size();
      if (auto c = x.compare(y); c != 0) return c <=> 0;
      // Equal values then rank by spelling length: "007" ranks above "7".
      if (a[i].size() != b[i].size()) return a[i].size() <=> b[i].size();
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]); c != 0) {
      return c <=> 0;
    }
  }
  // Equal so far: the shorter list is first, e.g. [alpha] before [alpha, 1].
  return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_idents(rest.substr(plus + 1), false, "build metadata");
    if (!build) return build.error();
    v.build = std::move(build.value());
    rest = rest.substr(0, plus);
  }
  std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_idents(rest.substr(dash + 1), true, "pre-release");
    if (!pre) return pre.error();
    v.pre = std::move(pre.value());
    rest = rest.substr(0, dash);
  }
  std::size_t d1 = rest.find('.');
  std::size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos)
    return make_error("unexpected end of input while parsing version");
  auto major = parse_number(rest.substr(0, d1), "major");
  if (!major) return major.error();
  auto minor = parse_number(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(rest.substr(d2 + 1), "patch");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // Identifiers are rejoined with the same separators parse split on, so a parsed version prints
  // back to its text.
  for (std::size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  for (std::size_t i = 0; i < build.size(); ++i) s += (i == 0 ? "+" : ".") + build[i];
  return s;
}

std::strong_ordering SemVer::operator<=>(const SemVer& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  // A version with a pre-release ranks below the same version without one.
  if (pre.empty() != o.pre.empty())
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_idents(pre, o.pre); c != 0) return c;
  // Unlike the pre-release case, a version without build metadata ranks below one with it: 1.0.0
  // before 1.0.0+x.
  if (build.empty() != o.build.empty())
    return build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_idents(build, o.build);
}

}  // namespace umbra
