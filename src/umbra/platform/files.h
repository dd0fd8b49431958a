#pragma once
// Files the updater writes: new ones only, in folders of its own. Failures
// are the system's error codes, for the caller to word.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace umbra::platform {

// A file that did not exist before, owner-only and executable, never
// reached through a symbolic link.
class NewFile {
 public:
  explicit NewFile(const std::string& path);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Why the file could not be made; empty when it was.
  std::error_code open_error() const { return open_error_; }
  // Writes all of bytes.
  std::error_code write(std::span<const std::uint8_t> bytes);
  std::error_code close();

 private:
  int fd_ = -1;
  std::error_code open_error_;
};

// mkdir with mode 0700; an existing folder counts as success.
std::error_code make_folder(const std::string& path);

// A new private (0700) folder named prefix followed by six random
// characters, made so that nobody can have made it first.
std::optional<std::string> make_unique_folder(const std::string& prefix, std::error_code& error);

// Removes path and all inside it, never following a link; failures are ignored.
void remove_tree(const std::string& path);

// The names of the regular files (not links) at the top of folder, in byte order.
std::optional<std::vector<std::string>> regular_files_in(const std::string& folder,
                                                         std::error_code& error);

}  // namespace umbra::platform
