// embedgen <web build folder> <output .cpp>
// Builds the embedded file table from the web build output and writes it as C++.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/embedgen/table_build.h"
#include "tools/embedgen/table_source.h"
#include "tools/embedgen/web_build_walk.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embedgen <web build folder> <output .cpp>\n");
    return 2;
  }
  auto files = nalvio::embedgen::walk_web_build(argv[1]);
  if (!files) {
    std::fprintf(stderr, "embedgen: %s\n", files.error().message.c_str());
    return 1;
  }
  auto table = nalvio::embedgen::build_table(*files);
  if (!table) {
    std::fprintf(stderr, "embedgen: %s\n", table.error().message.c_str());
    return 1;
  }
  const std::string source = nalvio::embedgen::emit_table_source(*table);
  // Written beside and renamed, so a failed run never leaves half a source behind.
  const std::filesystem::path target = argv[2];
  std::filesystem::path partial = target;
  partial += ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  std::error_code ec;
  if (!out || (std::filesystem::rename(partial, target, ec), ec)) {
    std::fprintf(stderr, "embedgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
