#include "tools/embedgen/web_build_walk.h"

#include <algorithm>
#include <fstream>
#include <iterator>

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
    // Linked folders are not followed, so a link loop cannot make the walk endless.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (auto status = walk(entry.path(), key, out); !status) return status;
    } else if (entry.is_regular_file(ec)) {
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
