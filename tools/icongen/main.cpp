// icongen <output folder>
// Writes the packaging icon files of the configuration's icon list under the folder.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "context/config/nalvio_config.h"
#include "tools/icongen/icon_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icongen <output folder>\n");
    return 2;
  }
  auto config = nalvio::context::make_app_config();
  if (!config) {
    std::fprintf(stderr, "icongen: %s\n", config.error().message.c_str());
    return 1;
  }
  auto files = nalvio::icongen::make_icon_files(config->bundle_icons);
  if (!files) {
    std::fprintf(stderr, "icongen: %s\n", files.error().message.c_str());
    return 1;
  }
  namespace fs = std::filesystem;
  for (const auto& file : *files) {
    const fs::path target = fs::path(argv[1]) / file.path;
    fs::path partial = target;
    partial += ".partial";
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    out.close();
    // Written beside and renamed, so a failed run never leaves half a file behind.
    if (!out || (fs::rename(partial, target, ec), ec)) {
      std::fprintf(stderr, "icongen: cannot write %s\n", target.c_str());
      return 1;
    }
  }
  return 0;
}
