#pragma once
// The packaging icon files, made from the configuration's icon list.
#include <cstdint>
#include <string>
#include <vector>

#include "umbra/core/result.h"

namespace nalvio::icongen {

struct IconFile {
  std::string path;  // as the icon list names it, such as "icons/32x32.png"
  std::vector<std::uint8_t> bytes;
};

// Each listed file, from its name: "icons/NxN.png" (N pixels),
// "icons/NxN@2x.png" (2N pixels), a ".icns" and an ".ico" file holding the
// usual sizes of their platforms. A name that says none of these is an error.
umbra::Result<std::vector<IconFile>> make_icon_files(const std::vector<std::string>& list);

}  // namespace nalvio::icongen
