/*
 * Runs serve_app_request against an in-memory AppFileSource and checks status, header order and
 * body. The cases cover page fallbacks, 500 answers, origin filtering, drive and share prefixes,
 * security headers and UTF-8 repair of pages. It also tests make_file_key's normalisation
 * directly.
 */
#include "umbra/assets/serve_app_request.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "umbra/core/app_origin.h"

namespace umbra {
namespace {

// Plain files under their keys; open_file counts as a hit exactly when the key is stored.
using Files = std::map<std::string, std::string, std::less<>>;

// Answers open_file by exact key lookup; the other overrides return nothing.
class MapFileSource final : public AppFileSource {
 public:
  explicit MapFileSource(Files files) : files_(std::move(files)) {}
  void on_setup(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const override {
    // The transparent std::less<> comparator lets find take the string_view key directly.
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<FileView> list_files() const override { return {}; }
  std::vector<ContentHash> content_hashes_for(std::string_view) const override { return {}; }

 private:
  Files files_;
};

std::string body_text(const AppResponse& r) { return {r.body.begin(), r.body.end()}; }
// An application's origin, as its configuration gives it.
const std::string kAppOrigin = AppOrigin{"nalvio", "localhost"}.serialized();

// Prefixes path with kAppOrigin, so the URL lies under the origin the tests pass in.
std::string url(std::string_view path) { return std::string(kAppOrigin) + std::string(path); }

// Opens with a doctype, so the body sniffs as text/html.
constexpr std::string_view kIndex = "<!DOCTYPE html><p>index</p>";

// The rows cover both separators, dropped empty and "." segments, kept "..", and the empty result
// for a drive or share prefix even behind leading separators. "1:" is no drive because its first
// character is not a letter. In "\/\server" the backslashes are split by "/", so it is no share.
TEST(MakeFileKey, SplitsAtBothSeparatorsAndDropsEmptyAndDotSegments) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "/index.html"},
      {"", "/"},
      {"/", "/"},
      {"_app//immutable/./entry/start.js", "/_app/immutable/entry/start.js"},
      {"_app\\env.js", "/_app/env.js"},
      {"../index.html", "/../index.html"},
      {"a/../b", "/a/../b"},
      {"ventas/nueva/", "/ventas/nueva"},
      {"C:/index.html", ""},
      {"c:index.html", ""},
      {"\\\\server\\share\\index.html", ""},
      {"\\\\index.html", ""},
      {"1:/index.html", "/1:/index.html"},
      {"\\index.html", "/index.html"},
      // The prefix counts wherever the first segment starts.
      {"/C:/index.html", ""},
      {"//c:index.html", ""},
      {"/\\\\server\\share", ""},
      {"\\/\\server", "/server"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(make_file_key(text), key) << text;
}

// On success the origin header comes before Content-Type. The type here comes from the ".js"
// suffix, since "export {}" sniffs as nothing.
TEST(ServeAppRequest, ResponseCarriesTheWindowOriginThenTheType) {
  MapFileSource files(Files{{"/index.html", std::string(kIndex)}, {"/app.js", "export {}"}});
  const AppResponse r = serve_app_request(files, url("/app.js"), "nalvio://localhost");
  EXPECT_EQ(r.status, 200);
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Access-Control-Allow-Origin", "nalvio://localhost"}, {"Content-Type", "text/javascript"}};
  EXPECT_EQ(r.headers, headers);
  EXPECT_EQ(body_text(r), "export {}");
}

TEST(ServeAppRequest, TheSecuritySectionAddsItsPolicyToPagesAndItsHeadersToEveryFile) {
  MapFileSource files(Files{{"/index.html", std::string(kIndex)}, {"/app.js", "export {}"}});
  SecurityConfig security;
  security.csp = "default-src 'self'";
  security.headers = {{"X-Frame-Options", "DENY"}};
  // "/" becomes "index.html", a key ending in ".html", so the policy comes after the type and the
  // extra header comes last.
  const AppResponse page = serve_app_request(files, url("/"), kAppOrigin, security);
  const std::vector<std::pair<std::string, std::string>> page_headers{
      {"Access-Control-Allow-Origin", std::string(kAppOrigin)},
      {"Content-Type", "text/html"},
      {"Content-Security-Policy", "default-src 'self'"},
      {"X-Frame-Options", "DENY"}};
  EXPECT_EQ(page.headers, page_headers);
  const AppResponse script = serve_app_request(files, url("/app.js"), kAppOrigin, security);
  // A script gets no policy: only the origin, the type and the extra header.
  ASSERT_EQ(script.headers.size(), 3u);
  EXPECT_EQ(script.headers.back(),
            (std::pair<std::string, std::string>{"X-Frame-Options", "DENY"}));
}

// Without "/index.html" every fallback misses. The 500 puts Content-Type before the origin header
// and names the decoded path with its query removed, so "/" and "" both name index.html.
TEST(ServeAppRequest, WithoutIndexEveryMissIsA500NamingThePath) {
  MapFileSource files(Files{{"/app.js", "export {}"}});
  const std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/ventas/nueva", "asset not found: ventas/nueva"},
      {"/caf%C3%A9?x=1", "asset not found: caf\xC3\xA9"},
  };
  for (const auto& [path, body] : cases) {
    const AppResponse r = serve_app_request(files, url(path), kAppOrigin);
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_EQ(r.headers, headers) << path;
    EXPECT_EQ(body_text(r), body) << path;
  }
  // A file that exists is still served.
  EXPECT_EQ(serve_app_request(files, url("/app.js"), kAppOrigin).status, 200);
}

// Every candidate key for these paths is empty, so resolve skips to the last fallback and serves
// the index. Escaped forms count too, because "%5C" and "%3A" are decoded first. "/%2FC:" decodes
// to "//C:", and after its first "/" is removed a drive is left behind one separator.
TEST(ServeAppRequest, DriveAndSharePrefixesMatchNothing) {
  MapFileSource files(Files{{"/index.html", std::string(kIndex)},
                            {"/C:/secret.txt", "drive"},
                            {"/server/share/secret.txt", "share"}});
  for (std::string_view path :
       {"/C:/secret.txt", "/C:\\secret.txt", "/%5C%5Cserver%5Cshare%5Csecret.txt",
        "/\\\\server\\share\\secret.txt", "/c%3A/secret.txt", "//C:/secret.txt", "///c:/secret.txt",
        "//\\\\server\\share\\secret.txt", "/%2FC:/secret.txt"}) {
    const AppResponse r = serve_app_request(files, url(path), kAppOrigin);
    EXPECT_EQ(body_text(r), kIndex) << path;
  }
}

// raw_path gives empty for another scheme or host, a host that only starts with the origin, an
// added port, a bare path and the empty URL. An empty path then means "index.html".
TEST(ServeAppRequest, UrlsOutsideTheOriginServeTheRoot) {
  MapFileSource files(Files{{"/index.html", std::string(kIndex)}, {"/app.js", "export {}"}});
  for (std::string_view u : {"https://example.com/app.js", "nalvio://localhost.example/app.js",
                             "nalvio://localhost:8080/app.js", "app.js", ""}) {
    const AppResponse r = serve_app_request(files, u, kAppOrigin);
    EXPECT_EQ(r.status, 200) << u;
    EXPECT_EQ(body_text(r), kIndex) << u;
  }
}

// "\xE9" followed by "<" is an ill-formed subpart, so the page gets EF BF BD in its place.
// raw.bin's key does not end in ".html", so its bytes are sent unchanged.
TEST(ServeAppRequest, HtmlBodiesAreRepairedAsUtf8AndOthersSentAsStored) {
  const std::string broken = "<!DOCTYPE html><p>caf\xE9</p>";
  MapFileSource files(Files{{"/index.html", broken}, {"/raw.bin", "caf\xE9"}});
  EXPECT_EQ(body_text(serve_app_request(files, url("/"), kAppOrigin)),
            "<!DOCTYPE html><p>caf\xEF\xBF\xBD</p>");
  EXPECT_EQ(body_text(serve_app_request(files, url("/raw.bin"), kAppOrigin)), "caf\xE9");
}

// "/ayuda" misses, then "ayuda.html" hits. "/docs/" loses its trailing "/" and, like "/docs",
// reaches "docs/index.html" after "docs.html" misses; "/nada" falls back to the index.
// headers.at(1) is Content-Type.
TEST(ServeAppRequest, FallsBackThroughHtmlAndFolderIndex) {
  MapFileSource files(Files{{"/index.html", std::string(kIndex)},
                            {"/ayuda.html", "<html>ayuda</html>"},
                            {"/docs/index.html", "<html>docs</html>"}});
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/ayuda", "<html>ayuda</html>"},
      {"/docs", "<html>docs</html>"},
      {"/docs/", "<html>docs</html>"},
      {"/nada", kIndex},
  };
  for (const auto& [path, body] : cases) {
    const AppResponse r = serve_app_request(files, url(path), kAppOrigin);
    EXPECT_EQ(body_text(r), body) << path;
    EXPECT_EQ(r.headers.at(1).second, "text/html") << path;
  }
}

}  // namespace
}  // namespace umbra
