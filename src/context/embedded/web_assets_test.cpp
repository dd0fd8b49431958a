// The table generated from web/build, checked against the files themselves
// and against independent tools (brotli, openssl).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "context/embedded/brotli_stream.h"
#include "context/embedded/embedded_file_table.h"
#include "tools/embedgen/web_build_walk.h"

namespace nalvio::context {
namespace {

namespace fs = std::filesystem;

const fs::path kWebBuild = NALVIO_WEB_BUILD_DIR;

// Runs a shell command and returns everything it wrote to standard output. A failed popen gives an
// empty string, and the exit status is not checked.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Reads a whole file as bytes; a file that cannot be opened reads as empty.
std::vector<std::uint8_t> read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WebAssets : public ::testing::Test {
 protected:
  // Each test gets a fresh walk of the build directory to compare the generated table against.
  void SetUp() override {
    auto walked = embedgen::walk_web_build(kWebBuild);
    ASSERT_TRUE(walked) << walked.error().message;
    sources = std::move(walked).value();
  }
  EmbeddedFileTable table = make_embedded_file_table();
  std::vector<embedgen::WebFile> sources;
};

TEST_F(WebAssets, EveryFileIsStoredOnItsOwnSlotAndOpensToItsBytes) {
  ASSERT_GE(sources.size(), 16u);
  ASSERT_EQ(table.files.entries.size(), sources.size());
  // One displacement per five files, rounded up; 404 files would give 81.
  EXPECT_EQ(table.files.displacements.size(), (sources.size() + 4) / 5);
  std::set<const FileEntry*> slots;
  for (const embedgen::WebFile& f : sources) {
    const FileEntry* entry = table.files.find(f.key);
    ASSERT_NE(entry, nullptr) << f.key;
    slots.insert(entry);
    EXPECT_EQ(table.open_file(f.key), f.plain) << f.key;
    std::string off = f.key;
    // Flipping bit 0x20 of the last character turns a lowercase letter into its capital, for
    // example 's' into 'S', and that key must miss.
    off.back() = static_cast<char>(off.back() ^ 0x20);
    EXPECT_EQ(table.files.find(off), nullptr) << off;
  }
  EXPECT_EQ(slots.size(), sources.size());
}

// The window size a Brotli stream declares in its first bits (RFC 7932, 9.1).
int declared_window_bits(std::span<const std::uint8_t> s) {
  // Reads the low 16 bits little-endian. If bit 0 is clear the window is 16. Otherwise bits 1-3,
  // if nonzero, give 17 + n; if they are zero, bits 4-6 give 17 for 0 and 8 + m for any other
  // value. A first byte of 0x0B has bit 0 set and n = 5, so the window is 22.
  const unsigned bits = s.size() > 1 ? s[0] | (s[1] << 8) : s[0];
  if ((bits & 1) == 0) return 16;
  if (const unsigned n = (bits >> 1) & 7; n != 0) return 17 + static_cast<int>(n);
  const unsigned m = (bits >> 4) & 7;
  return m == 0 ? 17 : 8 + static_cast<int>(m);
}

TEST_F(WebAssets, EveryStreamDeclaresAWindowOfAtMost22Bits) {
  for (const FileEntry& e : table.files.entries) {
    ASSERT_FALSE(e.data().empty()) << e.key();
    EXPECT_LE(declared_window_bits(e.data()), 22) << e.key();
  }
}

TEST_F(WebAssets, ListsStoredFilesInSlotOrderWithoutDecompressing) {
  // The views must point at the very bytes stored in the entries, which shows that list_files
  // neither copies nor decodes them.
  const std::vector<umbra::FileView> listed = table.list_files();
  ASSERT_EQ(listed.size(), table.files.entries.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].key, table.files.entries[i].key());
    EXPECT_EQ(listed[i].data.data(), table.files.entries[i].data().data());
    EXPECT_EQ(listed[i].data.size(), table.files.entries[i].data().size());
  }
}

TEST_F(WebAssets, ScriptHashesFollowWalkOrderAndMatchOpenssl) {
  std::vector<const embedgen::WebFile*> scripts;
  for (const auto& f : sources) {
    if (f.key.ends_with(".js")) scripts.push_back(&f);
  }
  ASSERT_EQ(table.script_hashes.size(), scripts.size());
  ASSERT_GE(scripts.size(), 4u);
  EXPECT_EQ(scripts.front()->key, "/service-worker.js");
  EXPECT_EQ(scripts[1]->key, "/_app/env.js");
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const ContentHash& h = table.script_hashes[i];
    EXPECT_EQ(h.kind, ContentHash::Kind::Script);
    // The text is 53 characters: "'sha256-" is 8, a base64 SHA-256 digest is 44 and the closing
    // quote is 1.
    ASSERT_EQ(h.text.size(), 53u);
    // openssl prints the raw digest, base64 encodes it, and the trailing newline is cut off before
    // the comparison.
    const std::string digest = run("openssl dgst -sha256 -binary '" +
                                   (kWebBuild / scripts[i]->key.substr(1)).string() + "' | base64");
    EXPECT_EQ(std::string(h.text), "'sha256-" + digest.substr(0, digest.find('\n')) + "'")
        << scripts[i]->key;
  }
  // The only page has no hashes of its own.
  const auto for_index = table.content_hashes_for("/index.html");
  // /index.html therefore gets exactly the shared script hashes, and both spans of the page map
  // are empty.
  ASSERT_EQ(for_index.size(), table.script_hashes.size());
  EXPECT_TRUE(table.page_hashes.displacements.empty());
  EXPECT_TRUE(table.page_hashes.entries.empty());
}

TEST_F(WebAssets, StreamsInteroperateWithTheBrotliTool) {
  // The process id keeps concurrent runs of this test from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("web-assets-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* key :
       {"/index.html", "/_app/immutable/entry/start.DiJDsRx4.js", "/favicon.ico"}) {
    const FileEntry* entry = table.files.find(key);
    ASSERT_NE(entry, nullptr);
    // key + 1 skips the leading '/', giving a path relative to the build directory.
    const std::vector<std::uint8_t> plain = read(kWebBuild / (key + 1));
    // Ours decoded by the tool.
    {
      std::ofstream(dir / "ours.br", std::ios::binary)
          .write(reinterpret_cast<const char*>(entry->data().data()),
                 static_cast<std::streamsize>(entry->data().size()));
      const std::string decoded = run("brotli -d -c '" + (dir / "ours.br").string() + "'");
      EXPECT_EQ(decoded, std::string(plain.begin(), plain.end())) << key;
    }
    // The tool's stream decoded by ours.
    {
      // The tool compresses at quality 11 with a 22-bit window, the largest window the previous
      // test allows in stored streams.
      run("brotli -c -q 11 -w 22 '" + (kWebBuild / (key + 1)).string() + "' > '" +
          (dir / "tool.br").string() + "'");
      EXPECT_EQ(brotli_decompress(read(dir / "tool.br")), plain) << key;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvio::context
