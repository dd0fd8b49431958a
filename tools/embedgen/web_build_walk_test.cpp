/*
 * Tests walk_web_build on real folders. It covers the key order, the error for a missing root, and
 * the refusal of links and unreachable names with the offending path in the message. It also
 * checks that non-ASCII UTF-8 names are kept. Each WalkFolder test gets a fresh base folder
 * holding the web build in base/web, so links can point at siblings outside it. Two further tests
 * run the generator named by EMBEDGEN and check that emit_table_source escapes keys exactly.
 */
#include "tools/embedgen/web_build_walk.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "tools/embedgen/table_build.h"
#include "tools/embedgen/table_source.h"

namespace nalvio::embedgen {
namespace {

namespace fs = std::filesystem;

class WalkFolder : public ::testing::Test {
 protected:
  // The web build is one folder of a private one, which holds the rest.
  void SetUp() override {
    // The process id in the name keeps test processes running at once apart.
    base = fs::temp_directory_path() / ("walk-test-" + std::to_string(getpid()));
    root = base / "web";
    // Clears anything left under the same name before the folders are made.
    fs::remove_all(base);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(base); }
  // Creates any missing parent folders, then writes `text` as the file's bytes.
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  fs::path base, root;
};

TEST_F(WalkFolder, DepthFirstInUpperFoldedNameOrder) {
  // Each file's content is its own relative path, so bytes can be matched to keys.
  for (const char* rel :
       {"service-worker.js", "_app/env.js", "_app/immutable/nodes/0.a.js",
        "_app/immutable/entry/start.js", "_app/immutable/chunks/Zed.js",
        "_app/immutable/chunks/abc.js", "_app/version.json", "banner.png", "Apple.png",
        ".well-known/assetlinks.json", "index.html", "icons/icon.svg"}) {
    put(rel, rel);
  }
  // An empty folder contributes no key.
  fs::create_directories(root / "empty");
  auto walked = walk_web_build(root);
  ASSERT_TRUE(walked) << walked.error().message;
  std::vector<std::string> keys;
  for (const WebFile& f : *walked) keys.push_back(f.key);
  // Once folded, "." (0x2E) sorts before the letters and "_" (0x5F) after "Z" (0x5A), so "/_app"
  // comes last. "Apple" precedes "banner", and "abc" precedes "Zed".
  const std::vector<std::string> expected{"/.well-known/assetlinks.json",
                                          "/Apple.png",
                                          "/banner.png",
                                          "/icons/icon.svg",
                                          "/index.html",
                                          "/service-worker.js",
                                          "/_app/env.js",
                                          "/_app/immutable/chunks/abc.js",
                                          "/_app/immutable/chunks/Zed.js",
                                          "/_app/immutable/entry/start.js",
                                          "/_app/immutable/nodes/0.a.js",
                                          "/_app/version.json"};
  EXPECT_EQ(keys, expected);
  // The second entry's bytes are its own relative path, showing that content travels with its key.
  EXPECT_EQ(std::string((*walked)[1].plain.begin(), (*walked)[1].plain.end()), "Apple.png");
}

TEST_F(WalkFolder, MissingFolderIsAnError) {
  auto walked = walk_web_build(root / "nope");
  ASSERT_FALSE(walked);
  // The message carries the path's plain string, not the escaped form.
  EXPECT_EQ(walked.error().message, "not a folder: " + (root / "nope").string());
}

TEST_F(WalkFolder, LinksAndUnreachableNamesAreRefusedByName) {
  // A sibling of the web build under base, so these links reach outside it.
  const fs::path outside = base / "outside";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "secret.txt") << "outside";
  struct Case {
    const char* name;
    std::function<void(const fs::path& web)> make;
    std::string named;  // what the error names, relative to the web build
    std::string says;
  } cases[] = {
      {"link to a file outside",
       [&](const fs::path& web) { fs::create_symlink(outside / "secret.txt", web / "out.txt"); },
       "out.txt", "a link is no file of the web build"},
      {"link to a folder outside",
       [&](const fs::path& web) { fs::create_directory_symlink(outside / "folder", web / "dir"); },
       "dir", "a link is no file of the web build"},
      {"link to a file inside",
       [](const fs::path& web) { fs::create_symlink(web / "index.html", web / "copy.html"); },
       "copy.html", "a link is no file of the web build"},
      {"dangling link in a subfolder",
       [](const fs::path& web) {
         // The link's target never exists; it is still refused, because the walk inspects the link
         // itself.
         fs::create_directories(web / "_app");
         fs::create_symlink(web / "gone.js", web / "_app" / "gone.js");
       },
       "_app/gone.js", "a link is no file of the web build"},
      {"name that is not UTF-8",
       [](const fs::path& web) { std::ofstream(web / "lat1-\xe9.js") << "x"; }, "lat1-\\xe9.js",
       "file name is not valid UTF-8"},
      {"folder name that is not UTF-8",
       [](const fs::path& web) {
         // A lone 0xff byte is never valid UTF-8, and the error prints it as \xff.
         fs::create_directories(web / "\xff");
         std::ofstream(web / "\xff" / "a.js") << "x";
       },
       "\\xff/a.js", "file name is not valid UTF-8"},
      {"name with a backslash", [](const fs::path& web) { std::ofstream(web / "a\\b.js") << "x"; },
       "a\\b.js", "file name holds a backslash"},
      {"drive prefix",
       [](const fs::path& web) {
         // "/C:/x.js" passes the UTF-8 and backslash checks, so it is refused by the make_file_key
         // comparison.
         fs::create_directories(web / "C:");
         std::ofstream(web / "C:" / "x.js") << "x";
       },
       "C:/x.js", "no request can reach this file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the web build is cleared, so `outside` stays for later cases; index.html is recreated
    // so the failure comes from the made entry alone.
    fs::remove_all(root);
    put("index.html", "<p>");
    c.make(root);
    auto walked = walk_web_build(root);
    ASSERT_FALSE(walked);
    // The message must start with the case's reason and end with ": " plus the full path of the
    // entry, so it names what was refused.
    EXPECT_TRUE(walked.error().message.starts_with(c.says)) << walked.error().message;
    EXPECT_TRUE(walked.error().message.ends_with(": " + (root / c.named).string()))
        << walked.error().message;
  }
}

TEST_F(WalkFolder, NamesOutsideAsciiThatAreUtf8AreKept) {
  // A folder and a file whose names hold two-byte UTF-8 characters.
  const std::string name = "men\u00fa/\u00f1and\u00fa.js";
  put(name, "x");
  auto walked = walk_web_build(root);
  ASSERT_TRUE(walked) << walked.error().message;
  ASSERT_EQ(walked->size(), 1u);
  // The key keeps the name's bytes unchanged.
  EXPECT_EQ((*walked)[0].key, "/" + name);
}

// The generator as the build runs it: a refused walk exits non-zero, says
// why on standard error and writes no source at all.
TEST_F(WalkFolder, GeneratorWritesNothingWhenTheWalkIsRefused) {
  put("index.html", "<p>");
  // An absolute link out of the build, which the walk refuses before reading anything.
  fs::create_symlink("/etc/hostname", root / "outside.txt");
  const fs::path out = base / "table.cpp";
  const fs::path err = base / "stderr.txt";
  // Paths are single-quoted for the shell, and standard error goes to a file for the check below.
  const std::string command = std::string(EMBEDGEN) + " '" + root.string() + "' '" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  // The exit code is only read once a normal exit is confirmed.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(fs::exists(out));
  // Neither the output nor a ".partial" file next to it may exist.
  EXPECT_FALSE(fs::exists(out.string() + ".partial"));
  std::ifstream in(err);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Standard error must name the link's path.
  EXPECT_NE(said.find((root / "outside.txt").string()), std::string::npos) << said;
}

TEST(TableSource, KeysWithQuotesAndEscapesStayExact) {
  BuiltTable t;
  // A key holding a quote, a backslash, "?", a newline and the two-byte "é".
  t.entries.push_back({"/a\"b\\c?\n\xC3\xA9", {1, 2, 3}});
  // Gives kDisplacements one element.
  t.displacements.push_back({0, 0});
  // The length is 8 ASCII bytes plus 2 for "é", giving 10; the newline becomes \012 and "é"
  // becomes \303\251.
  const std::string source = emit_table_source(t);
  // The key with its length (a NUL would not end it), then the stored bytes.
  EXPECT_NE(source.find(R"({"/a\"b\\c\?\012\303\251", 10, kData0, 3})"), std::string::npos)
      << source;
  // Bytes 1, 2 and 3 are below 0x20, so each gets a three-digit octal escape.
  EXPECT_NE(source.find(R"("\001\002\003")"), std::string::npos);
}

}  // namespace
}  // namespace nalvio::embedgen
