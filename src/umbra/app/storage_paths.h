#pragma once
#include <string>

namespace umbra {

// Where a web view keeps its storage between runs: the user's XDG data and
// cache folders, under the application identifier.
struct StoragePaths {
  std::string data_dir;
  std::string cache_dir;
};
StoragePaths storage_paths(const std::string& identifier);

}  // namespace umbra
