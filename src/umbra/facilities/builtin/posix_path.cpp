/*
 * Performs pure string operations on POSIX paths. `normalize` is the core, and `join` and
 * `resolve` both finish through it. `basename` and `dirname` share `strip_trailing_slashes`, and
 * `extname` is built on `basename`.
 */
#include "umbra/facilities/builtin/posix_path.h"

namespace umbra::posix_path {
namespace {

// A lone "/" is kept: "a//" becomes "a", and "///" becomes "/".
std::string_view strip_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  // Using `<=` makes the text after the last "/" count as a component. For "a/b", the parts are
  // "a" and then "b", and `i` reaches size+1 to stop.
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." cancels an earlier real name. In a relative path with nothing to cancel it is kept
      // ("../a"). In an absolute one it is dropped, so "/.." stays at "/".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  // push_back, not assignment from a literal: GCC 12 reports a false -Wrestrict there.
  if (out.empty()) out.push_back('.');
  return out;
}

std::string basename(std::string_view path, std::string_view suffix) {
  if (path.empty()) return {};
  std::string_view p = strip_trailing_slashes(path);
  if (p == "/") return "/";
  std::size_t slash = p.rfind('/');
  std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // The size check keeps a suffix that is the whole name.
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix))
    name.remove_suffix(suffix.size());
  return std::string(name);
}

std::string dirname(std::string_view path) {
  std::string_view p = strip_trailing_slashes(path);
  if (p.empty()) return ".";
  if (p == "/") return "/";
  std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Slashes before the last component are trimmed: "a//b" gives "a", and "/a" keeps "/".
  std::string_view dir = strip_trailing_slashes(p.substr(0, slash + 1));
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return std::string(dir.empty() ? "/" : dir);
}

std::string extname(std::string_view path) {
  std::string name = basename(path);
  // Without this, ".." would report "." as its extension.
  if (name == "/" || name == "..") return {};
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot);
}

std::string join(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& p : parts) {
    // Empty parts are skipped so no "//" is produced; no parts gives "", which `normalize` turns
    // into ".".
    if (p.empty()) continue;
    if (!all.empty()) all += '/';
    all += p;
  }
  return normalize(all);
}

std::string resolve(std::string_view cwd, const std::vector<std::string>& parts) {
  std::string all(cwd);
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    // An absolute part discards everything before it: "/home/u" with {"a", "/etc", "x"} gives
    // "/etc/x".
    if (is_absolute(p))
      all = p;
    else
      all += "/" + p;
  }
  return normalize(all);
}

}  // namespace umbra::posix_path
