#include "tools/embedgen/web_build_walk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "umbra/assets/file_key.h"
#include "umbra/assets/utf8_text.h"

namespace nalvio::embedgen {
namespace {

namespace fs = std::filesystem;

std::string upper_folded(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return name;
}

umbra::Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return umbra::make_error("cannot read " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return umbra::make_error("cannot read " + path.string());
  return bytes;
}

// The path as text; in one that is not UTF-8, bytes above ASCII are written as
// \xNN, so that such a name can still be named in an error.
std::string printable(const fs::path& path) {
  const std::string text = path.string();
  if (umbra::to_valid_utf8(text) == text) return text;
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    }
  }
  return out;
}

// A request reaches a file only through its key: the request path is decoded
// to valid UTF-8 and cut into segments at "/" and "\" by make_file_key, so a
// key that either step would change can never be asked for.
umbra::Status check_reachable(const std::string& key, const fs::path& path) {
  if (umbra::to_valid_utf8(key) != key) {
    return umbra::make_error("file name is not valid UTF-8, so no request can reach it: " +
                             printable(path));
  }
  if (key.find('\\') != std::string::npos) {
    return umbra::make_error("file name holds a backslash, so no request can reach it: " +
                             printable(path));
  }
  if (umbra::make_file_key(key) != key) {
    return umbra::make_error("no request can reach this file: " + printable(path));
  }
  return umbra::ok_status();
}

umbra::Status walk(const fs::path& dir, const std::string& prefix, std::vector<WebFile>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(*it);
  }
  if (ec) return umbra::make_error("cannot list " + dir.string() + ": " + ec.message());
  std::sort(
      entries.begin(), entries.end(),
      [](const fs::directory_entry& a, const fs::directory_entry& b) {
        const std::string an = a.path().filename().string(), bn = b.path().filename().string();
        const std::string au = upper_folded(an), bu = upper_folded(bn);
        return au != bu ? au < bu : an < bn;  // names equal once folded still get a fixed order
      });
  for (const fs::directory_entry& entry : entries) {
    const std::string key = prefix + "/" + entry.path().filename().string();
    // The entry itself, not what a link points to: a link could reach outside
    // the folder (or loop), and it is no file of the build.
    const fs::file_status status = entry.symlink_status(ec);
    if (ec) return umbra::make_error("cannot inspect " + printable(entry.path()));
    if (fs::is_symlink(status)) {
      return umbra::make_error("a link is no file of the web build and is not followed: " +
                               printable(entry.path()));
    }
    if (fs::is_directory(status)) {
      if (auto walked = walk(entry.path(), key, out); !walked) return walked;
    } else if (fs::is_regular_file(status)) {
      if (auto reachable = check_reachable(key, entry.path()); !reachable) return reachable;
      auto bytes = read_file(entry.path());
      if (!bytes) return bytes.error();
      out.push_back({key, std::move(bytes).value()});
    }
  }
  return umbra::ok_status();
}

}  // namespace

umbra::Result<std::vector<WebFile>> walk_web_build(const std::filesystem::path& root) {
  if (!fs::is_directory(root)) return umbra::make_error("not a folder: " + root.string());
  std::vector<WebFile> files;
  if (auto status = walk(root, "", files); !status) return status.error();
  return files;
}

}  // namespace nalvio::embedgen
