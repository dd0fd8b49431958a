#pragma once
// Where a web view keeps its storage between runs (the web application's
// session among it): the user's XDG data and cache folders, or their
// defaults under the home folder, each with a folder named by the
// application identifier. Those folders are the user's own and private:
// never a shared place such as /tmp, never one that someone else made.
#include <functional>
#include <optional>
#include <string>

#include "umbra/core/result.h"
#include "umbra/platform/environment.h"

namespace umbra {

struct StoragePaths {
  std::string data_dir;
  std::string cache_dir;
};

// What the folders are found from; tests replace each piece.
struct StorageEnvironment {
  std::function<const char*(const char*)> getenv;
  // The home folder the user database gives, for when HOME is not set.
  std::function<std::optional<std::string>()> user_home;
};
StorageEnvironment process_storage_environment();

// The two folders, found but not made. Fails only when there is no home
// folder to put them under.
Result<StoragePaths> storage_paths(const std::string& identifier,
                                   const StorageEnvironment& env = process_storage_environment());

// Makes both folders (missing parents too, as 0700) or checks them when they
// exist: a folder must be a directory of uid's that no one else may write
// to; one that others may read is made private. An empty path is skipped.
// The error names the folder and the reason.
Status make_storage_folders(const StoragePaths& paths, platform::UserId uid);

// The one line on standard error that says why nothing is kept between runs.
void report_storage_unavailable(const Error& why);

}  // namespace umbra
