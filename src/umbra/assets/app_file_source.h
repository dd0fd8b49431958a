#pragma once
// The framework's view of the application's embedded front-end files.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace umbra {

class AppHandle;

// A content-security hash text such as "'sha256-...='" and what kind of file it covers.
struct ContentHash {
  enum class Kind : std::uint8_t { Script = 0, Style = 1 };
  Kind kind;
  std::string_view text;
};

// One stored file: its key and its stored (compressed) bytes.
struct FileView {
  std::string_view key;
  std::span<const std::uint8_t> data;
};

class AppFileSource {
 public:
  virtual ~AppFileSource() = default;
  // Hook for application set-up.
  virtual void on_setup(AppHandle& app) = 0;
  // The plain bytes of the file under `key`; none if it is absent or damaged.
  virtual std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const = 0;
  // Every stored file in index order, without decompressing anything.
  virtual std::vector<FileView> list_files() const = 0;
  // The hashes a content-security policy for the page under `html_key` would list.
  virtual std::vector<ContentHash> content_hashes_for(std::string_view html_key) const = 0;
};

}  // namespace umbra
