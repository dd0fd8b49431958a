// Requests to the application's origin answered from the generated table.
#include <gtest/gtest.h>

#include <string>

#include "context/config/nalvio_config.h"
#include "context/embedded/embedded_file_table.h"
#include "tools/embedgen/in_memory_file_table.h"
#include "tools/embedgen/web_build_walk.h"
#include "umbra/assets/serve_app_request.h"

namespace nalvio::context {
namespace {

// Every request URL is built on this origin, and every response must echo it in
// Access-Control-Allow-Origin.
const std::string kAppOrigin = app_origin().serialized();

// A missing or undecodable file reads as empty bytes, so a comparison against it fails visibly
// instead of throwing.
std::vector<std::uint8_t> plain_of(const umbra::AppFileSource& table, std::string_view key) {
  return table.open_file(key).value_or(std::vector<std::uint8_t>{});
}

// Returns the first header whose name matches exactly; the "(none)" marker makes a missing header
// readable in the failure message.
std::string header(const umbra::AppResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "(none)";
}

struct ServeCase {
  std::string_view url_path;  // appended to the origin
  std::string_view served_key;
  std::string_view content_type;
};

// The cases expect query strings and fragments to be dropped. Doubled slashes, "./" segments,
// percent escapes and a trailing slash are normalised. Any path with "..", a drive letter,
// backslashes, different letter case or no stored file falls back to /index.html as HTML.
TEST(Serving, RequestPathsResolveToTheRightFileAndType) {
  const EmbeddedFileTable table = make_embedded_file_table();
  // The expected types do not follow the extension alone: /favicon.ico is expected as image/png
  // and /nalvio-food-banner.png as image/jpeg.
  const ServeCase cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"//", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/ventas/nueva", "/index.html", "text/html"},
      {"/ventas/nueva/", "/index.html", "text/html"},
      {"/manifest.webmanifest", "/index.html", "text/html"},
      {"/_app/immutable/entry/start.DiJDsRx4.js?v=1#top", "/_app/immutable/entry/start.DiJDsRx4.js",
       "text/javascript"},
      {"/_app/env.js#a?b", "/_app/env.js", "text/javascript"},
      {"/_app//immutable/entry/start.DiJDsRx4.js", "/_app/immutable/entry/start.DiJDsRx4.js",
       "text/javascript"},
      {"/_app/./immutable/entry/start.DiJDsRx4.js", "/_app/immutable/entry/start.DiJDsRx4.js",
       "text/javascript"},
      {"/%5Fapp/env.js", "/_app/env.js", "text/javascript"},
      {"/_app/env.js/", "/_app/env.js", "text/javascript"},
      {"/_APP/ENV.JS", "/index.html", "text/html"},
      {"/../index.html", "/index.html", "text/html"},
      {"/_app/../_app/env.js", "/index.html", "text/html"},
      {"/C:/index.html", "/index.html", "text/html"},
      {"/C:/_app/env.js", "/index.html", "text/html"},
      {"/%5C%5Cserver%5Cshare%5C_app%5Cenv.js", "/index.html", "text/html"},
      {"/%5C%5C_app%5Cenv.js", "/index.html", "text/html"},
      {"/_app/immutable/chunks/gone.js", "/index.html", "text/html"},
      {"/_app/immutable/assets/0.C4yqG1Ve.css", "/_app/immutable/assets/0.C4yqG1Ve.css",
       "text/css"},
      {"/favicon.ico", "/favicon.ico", "image/png"},
      {"/favicon.png", "/favicon.png", "image/png"},
      {"/nalvio-food-banner.png", "/nalvio-food-banner.png", "image/jpeg"},
      {"/banner-food.jpg", "/banner-food.jpg", "image/jpeg"},
      {"/gift-cards/cube-logo-light.svg", "/gift-cards/cube-logo-light.svg", "image/svg+xml"},
      {"/manifest.json", "/manifest.json", "application/json"},
      {"/.well-known/assetlinks.json", "/.well-known/assetlinks.json", "application/json"},
      {"/plantilla-productos-basico.csv", "/plantilla-productos-basico.csv", "text/csv"},
  };
  // Each answer must carry exactly two headers, the origin first and the content type second, and
  // its body must equal the decoded stored file.
  for (const ServeCase& c : cases) {
    const umbra::AppResponse r =
        serve_app_request(table, std::string(kAppOrigin) + std::string(c.url_path), kAppOrigin);
    EXPECT_EQ(r.status, 200) << c.url_path;
    ASSERT_EQ(r.headers.size(), 2u) << c.url_path;
    EXPECT_EQ(r.headers[0].first, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.headers[0].second, kAppOrigin);
    EXPECT_EQ(r.headers[1].first, "Content-Type");
    EXPECT_EQ(r.headers[1].second, c.content_type) << c.url_path;
    EXPECT_EQ(r.body, plain_of(table, c.served_key)) << c.url_path;
  }
}

// Checks that the stored index decompresses to text that begins with the 15-byte HTML doctype.
TEST(Serving, IndexPageIsHtmlFromItsFirstBytes) {
  const auto index = plain_of(make_embedded_file_table(), "/index.html");
  EXPECT_EQ(std::string(index.begin(), index.begin() + 15), "<!DOCTYPE html>");
}

// Walks the real web build in SetUp, so each test can drop or alter files before it builds its own
// in-memory table from them.
class ServingAltered : public ::testing::Test {
 protected:
  void SetUp() override {
    auto walked = embedgen::walk_web_build(NALVIO_WEB_BUILD_DIR);
    ASSERT_TRUE(walked);
    files = std::move(walked).value();
  }
  std::unique_ptr<embedgen::InMemoryFileTable> build() {
    auto built = embedgen::InMemoryFileTable::build(files, 1);
    EXPECT_TRUE(built);
    return built ? std::move(built).value() : nullptr;
  }
  std::vector<embedgen::WebFile> files;
};

// With /index.html removed, the root request has nothing to fall back to and must answer 500 with
// a plain-text body. Files that are still stored keep answering 200.
TEST_F(ServingAltered, WithoutIndexThePageIsA500WithTheExactBody) {
  std::erase_if(files, [](const embedgen::WebFile& f) { return f.key == "/index.html"; });
  auto altered = build();
  ASSERT_TRUE(altered);
  const umbra::AppResponse r =
      serve_app_request(altered->table(), "nalvio://localhost/", kAppOrigin);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(header(r, "Content-Type"), "text/plain");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kAppOrigin);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()), "asset not found: index.html");
  // Files that are there are still served.
  EXPECT_EQ(
      serve_app_request(altered->table(), "nalvio://localhost/_app/env.js", kAppOrigin).status,
      200);
}

// Dropping the last byte of a stored stream makes brotli_decompress report it truncated. open_file
// then gives nullopt, and the server treats the file as absent, answering 200 with the index page.
TEST_F(ServingAltered, DamagedStreamIsAMissAnsweredWithIndex) {
  auto altered = build();
  ASSERT_TRUE(altered);
  const std::string key = "/_app/immutable/entry/start.DiJDsRx4.js";
  const FileEntry* entry = altered->table().files.find(key);
  ASSERT_NE(entry, nullptr);
  std::vector<std::uint8_t> truncated(entry->data().begin(), entry->data().end() - 1);
  ASSERT_TRUE(altered->replace_stored(key, truncated));
  EXPECT_EQ(altered->table().open_file(key), std::nullopt);
  const umbra::AppResponse r =
      serve_app_request(altered->table(), "nalvio://localhost" + key, kAppOrigin);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), "text/html");
  EXPECT_EQ(r.body, plain_of(altered->table(), "/index.html"));
}

}  // namespace
}  // namespace nalvio::context
