#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "umbra/core/result.h"

namespace nalvio::embedgen {

struct WebFile {
  std::string key;  // "/" + path relative to the root, "/" as separator
  std::vector<std::uint8_t> plain;
};

// Every regular file under `root`, depth first, each folder's entries ordered
// by name with letters folded to upper case ("_" after the letters). A link
// anywhere in the folder, and a file whose key no request can reach (a name
// that is not UTF-8, holds a backslash or opens with a drive prefix), fail the
// walk with an error naming it.
umbra::Result<std::vector<WebFile>> walk_web_build(const std::filesystem::path& root);

}  // namespace nalvio::embedgen
