#pragma once
// Unpacking an update archive held in memory into a private folder.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "umbra/core/result.h"

namespace umbra::updater {

// False for names that would land outside the folder they are unpacked
// into: absolute paths, drive letters, ".." parts (with either separator).
bool safe_entry_name(std::string_view name);

// Every entry is checked before anything is written; links are refused.
// Files are created new (never through an existing name).
Status unpack_zip(std::span<const std::uint8_t> archive, const std::string& folder);

}  // namespace umbra::updater
