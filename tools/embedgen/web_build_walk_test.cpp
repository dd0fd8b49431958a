#include "tools/embedgen/web_build_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tools/embedgen/table_build.h"
#include "tools/embedgen/table_source.h"

namespace nalvio::embedgen {
namespace {

namespace fs = std::filesystem;

class WalkFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("walk-test-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
  fs::path root;
};

TEST_F(WalkFolder, DepthFirstInUpperFoldedNameOrder) {
  for (const char* rel :
       {"service-worker.js", "_app/env.js", "_app/immutable/nodes/0.a.js",
        "_app/immutable/entry/start.js", "_app/immutable/chunks/Zed.js",
        "_app/immutable/chunks/abc.js", "_app/version.json", "banner.png", "Apple.png",
        ".well-known/assetlinks.json", "index.html", "icons/icon.svg"}) {
    put(rel, rel);
  }
  fs::create_directories(root / "empty");
  auto walked = walk_web_build(root);
  ASSERT_TRUE(walked) << walked.error().message;
  std::vector<std::string> keys;
  for (const WebFile& f : *walked) keys.push_back(f.key);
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
  EXPECT_EQ(std::string((*walked)[1].plain.begin(), (*walked)[1].plain.end()), "Apple.png");
}

TEST_F(WalkFolder, MissingFolderIsAnError) {
  auto walked = walk_web_build(root / "nope");
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error().message, "not a folder: " + (root / "nope").string());
}

TEST(TableSource, KeysWithQuotesAndEscapesStayExact) {
  BuiltTable t;
  t.entries.push_back({"/a\"b\\c?\n\xC3\xA9", {1, 2, 3}});
  t.displacements.push_back({0, 0});
  const std::string source = emit_table_source(t);
  EXPECT_NE(source.find(R"(std::string_view("/a\"b\\c\077\012\303\251", 10))"), std::string::npos)
      << source;
  EXPECT_NE(source.find("1,2,3,"), std::string::npos);
}

}  // namespace
}  // namespace nalvio::embedgen
