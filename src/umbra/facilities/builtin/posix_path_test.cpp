/*
 * Table-driven tests for `posix_path`; each failing case prints its input path.
 */
#include "umbra/facilities/builtin/posix_path.h"

#include <gtest/gtest.h>

namespace umbra::posix_path {
namespace {

TEST(PosixPath, Normalize) {
  // Covers the clamp at the root ("/a/b/../../.." gives "/") and ".." kept at the start of
  // relative paths.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"a/./b", "a/b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"../a", "../a"},
      {"../../a/..", "../.."},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"a/b/c/../../d", "a/d"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize(in), out) << in;
}

TEST(PosixPath, BasenameDirnameExtname) {
  struct Case {
    std::string path, base, dir, ext;
  };
  // Each row checks `basename`, `dirname` and `extname` on the same path. "x/.." shows that
  // `basename` does not normalise.
  const std::vector<Case> cases = {
      {"/usr/lib/file.tar.gz", "file.tar.gz", "/usr/lib", ".gz"},
      {"file", "file", ".", ""},
      {"dir/", "dir", ".", ""},
      {"/a", "a", "/", ""},
      {"/", "/", "/", ""},
      {"", "", ".", ""},
      {"a//b//", "b", "a", ""},
      {".bashrc", ".bashrc", ".", ""},
      {"a/.hidden.txt", ".hidden.txt", "a", ".txt"},
      {"x/..", "..", "x", ""},
      {"name.", "name.", ".", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(basename(c.path), c.base) << c.path;
    EXPECT_EQ(dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(basename("/a/report.pdf", ".pdf"), "report");
  // A suffix equal to the whole name is not stripped.
  EXPECT_EQ(basename("/a/.pdf", ".pdf"), ".pdf");  // the suffix is the whole name
}

TEST(PosixPath, JoinAndResolve) {
  EXPECT_EQ(join({"a", "b/", "../c"}), "a/c");
  EXPECT_EQ(join({"/x", "", "y"}), "/x/y");
  EXPECT_EQ(join({}), ".");
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/y"));
  EXPECT_EQ(resolve("/home/u", {"a", "b"}), "/home/u/a/b");
  EXPECT_EQ(resolve("/home/u", {"a", "/etc", "x"}), "/etc/x");
  // Three ".." from a two-level directory still stop at "/".
  EXPECT_EQ(resolve("/home/u", {"../../.."}), "/");
  EXPECT_EQ(resolve("/home/u", {}), "/home/u");
}

}  // namespace
}  // namespace umbra::posix_path
