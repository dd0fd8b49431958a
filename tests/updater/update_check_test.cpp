// The check against a real local HTTPS server.
#include <gtest/gtest.h>

#include "umbra/facilities/updater/update_check.h"
#include "update_server.h"

namespace updater_testing {
namespace {

using namespace umbra::updater;

// Current version 1.153.0 with bundle type nsis; the policy trusts the test server's CA, and SetUp
// drains the request log so each test sees only its own requests.
class UpdateCheck : public ::testing::Test {
 protected:
  Fixture& f = Fixture::get();
  UpdaterTarget target;
  TransportPolicy policy;

  void SetUp() override {
    target.current_version = *umbra::SemVer::parse("1.153.0");
    target.bundle_type = "nsis";
    policy.ca_file = f.server.ca_file();
    f.server.take_requests();
  }

  // A manifest for version with one download per given platform key.
  static std::string manifest(const std::string& version,
                              std::vector<std::string> keys = {"windows-x86_64-nsis"}) {
    umbra::Json platforms = umbra::Json::object();
    for (auto& k : keys)
      platforms[k] = {{"url", "https://127.0.0.1/" + k + ".exe"}, {"signature", "sig-" + k}};
    return umbra::Json{{"version", version},
                       {"notes", "Notas"},
                       {"pub_date", "2026-12-01T08:00:00Z"},
                       {"platforms", platforms}}
        .dump();
  }

  umbra::Result<std::shared_ptr<Update>> check(std::vector<std::string> paths,
                                               CheckOptions options = {}) {
    std::vector<std::string> endpoints;
    // Endpoints are tried in the order given.
    for (auto& p : paths) endpoints.push_back(f.server.url(p));
    return check_for_update(endpoints, target, options, policy);
  }

  // Drains the log, so each call returns only the requests since the previous one.
  std::vector<std::string> requested_paths() {
    std::vector<std::string> out;
    for (auto& r : f.server.take_requests()) out.push_back(r["path"]);
    return out;
  }
};

// The cases show the walk over endpoints: 204 means no update and stops; other non-2xx answers are
// skipped; bad JSON or a 2xx body cut short fails at once; an unusable manifest or a transport
// error is remembered and reported only if no later endpoint yields a manifest; a later manifest
// clears it, a later non-2xx does not; with nothing remembered the error is the generic one.
TEST_F(UpdateCheck, EndpointRulesInOrder) {
  f.server.put("/newer.json", manifest("1.153.1"));
  f.server.put("/bad.json", "{not json");
  f.server.put("/nosig.json", R"({"version":"1.154.0","url":"https://127.0.0.1/a.exe"})");
  using Paths = std::vector<std::string>;
  struct Case {
    const char* name;
    Paths endpoints;
    Paths requested;
    const char* outcome;  // "update", "null", or the beginning of the error text
  } cases[] = {
      {"204 stops at once", {"/status/204", "/newer.json"}, {"/status/204"}, "null"},
      {"404 alone",
       {"/status/404"},
       {"/status/404"},
       "Could not fetch a valid release JSON from the remote"},
      {"404 is skipped", {"/status/404", "/newer.json"}, {"/status/404", "/newer.json"}, "update"},
      {"bad JSON fails at once",
       {"/bad.json", "/newer.json"},
       {"/bad.json"},
       "[json.exception.parse_error"},
      {"unreadable manifest is remembered",
       {"/nosig.json"},
       {"/nosig.json"},
       "the `signature` field was not set on the updater response"},
      {"a later manifest clears it",
       {"/nosig.json", "/newer.json"},
       {"/nosig.json", "/newer.json"},
       "update"},
      {"a non-2xx leaves the remembered error",
       {"/nosig.json", "/status/500"},
       {"/nosig.json", "/status/500"},
       "the `signature` field was not set on the updater response"},
      {"a dropped connection is remembered",
       {"/drop", "/status/404"},
       {"/drop", "/status/404"},
       "error:"},
      {"a redirect to nowhere is remembered",
       {"/redirect-dead", "/status/404"},
       {"/redirect-dead", "/status/404"},
       "error:"},
      // The plain server listens and would log "/plain/latest.json" had it been asked.
      {"so is a redirect to plain HTTP, which is never followed",
       {"/redirect-plain", "/status/404"},
       {"/redirect-plain", "/status/404"},
       "error:"},
      {"and passed over when a manifest follows",
       {"/drop", "/newer.json"},
       {"/drop", "/newer.json"},
       "update"},
      {"a 2xx body cut short fails at once",
       {"/truncate/newer.json", "/newer.json"},
       {"/truncate/newer.json"},
       "transfer closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check(c.endpoints);
    // The requested paths show exactly where the walk stopped.
    EXPECT_EQ(requested_paths(), c.requested);
    std::string outcome = c.outcome;
    if (outcome == "update") {
      ASSERT_TRUE(r) << r.error().message;
      ASSERT_TRUE(*r);
      EXPECT_EQ((*r)->version.to_string(), "1.153.1");
    } else if (outcome == "null") {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_FALSE(*r);
    } else if (outcome == "error:") {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().message, kNoValidRelease);
      EXPECT_FALSE(r.error().message.empty());
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().message.starts_with(outcome)) << r.error().message;
    }
  }
}

TEST_F(UpdateCheck, EmptyEndpointListFails) {
  // No endpoints fails before any request is made.
  auto r = check_for_update({}, target, {}, policy);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Updater does not have any endpoints set.");
}

TEST_F(UpdateCheck, StallLongerThanTheTimeoutFailsAsANetworkError) {
  CheckOptions options;
  // The check's own 400 ms timeout ends the wait on /stall.
  options.timeout = std::chrono::milliseconds(400);
  auto r = check({"/stall"}, options);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("timed out"), std::string::npos) << r.error().message;
}

TEST_F(UpdateCheck, GoesThroughTheGivenProxy) {
  f.server.put("/newer.json", manifest("1.153.1"));
  CheckOptions options;
  // Port 1 refuses, so the request never reaches the server and the error names the proxy's
  // address.
  options.proxy = "http://127.0.0.1:1";  // nothing listens there
  auto r = check({"/newer.json"}, options);
  ASSERT_FALSE(r);
  EXPECT_EQ(requested_paths(), std::vector<std::string>{});
  EXPECT_NE(r.error().message.find("127.0.0.1 port 1"), std::string::npos) << r.error().message;
}

TEST_F(UpdateCheck, UntrustedCertificateFails) {
  // Without ca_file the system's store is used and the test certificate is rejected;
  // accept_invalid_certs then lets the same check pass.
  policy.ca_file.reset();  // the system's store does not know the test authority
  f.server.put("/newer.json", manifest("1.153.1"));
  auto r = check({"/newer.json"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("certificate"), std::string::npos) << r.error().message;
  policy.accept_invalid_certs = true;
  EXPECT_TRUE(check({"/newer.json"}));
}

TEST_F(UpdateCheck, VersionRule) {
  struct Case {
    const char* version;
    bool downgrades;
    bool update;
  } cases[] = {
      {"1.153.0", false, false},      {"v1.153.0", false, false}, {"1.153.1", false, true},
      {"v1.153.1", false, true},      {"1.153.0+1", false, true}, {"1.153.1-rc.1", false, true},
      {"1.153.0-rc.1", false, false}, {"1.152.9", false, false},  {"1.152.9", true, true},
      {"1.153.0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    f.server.put("/v.json", manifest(c.version));
    CheckOptions options;
    options.allow_downgrades = c.downgrades;
    auto r = check({"/v.json"}, options);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(static_cast<bool>(*r), c.update);
  }
}

// With bundle type nsis, windows-x86_64-nsis is tried before windows-x86_64; a flat manifest's url
// is used directly; an explicit target looks only for that key and names it in the error.
TEST_F(UpdateCheck, PlatformKeys) {
  f.server.put("/both.json", manifest("1.154.0", {"windows-x86_64", "windows-x86_64-nsis"}));
  f.server.put("/plain.json", manifest("1.154.0", {"windows-x86_64"}));
  f.server.put("/other.json", manifest("1.154.0", {"linux-x86_64"}));
  f.server.put("/flat.json",
               R"({"version":"1.154.0","url":"https://127.0.0.1/flat.exe","signature":"s"})");
  auto url_of = [&](const char* path, CheckOptions o = {}) {
    auto r = check({path}, o);
    return r ? (*r)->download_url : r.error().message;
  };
  EXPECT_EQ(url_of("/both.json"), "https://127.0.0.1/windows-x86_64-nsis.exe");
  EXPECT_EQ(url_of("/plain.json"), "https://127.0.0.1/windows-x86_64.exe");
  EXPECT_EQ(url_of("/flat.json"), "https://127.0.0.1/flat.exe");
  EXPECT_EQ(url_of("/other.json"),
            "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were "
            "found in the "
            "response `platforms` object");
  CheckOptions o;
  o.target = "linux-x86_64";
  EXPECT_EQ(url_of("/other.json", o), "https://127.0.0.1/linux-x86_64.exe");
  o.target = "darwin-aarch64";
  EXPECT_EQ(url_of("/other.json", o),
            "the platform `darwin-aarch64` was not found in the response `platforms` object");
  target.bundle_type = "unknown";
  // An unknown bundle type drops the nsis key, so windows-x86_64 is chosen even though the nsis
  // key is present.
  EXPECT_EQ(url_of("/both.json"), "https://127.0.0.1/windows-x86_64.exe");
  EXPECT_EQ(url_of("/other.json"),
            "None of the fallback platforms `[\"windows-x86_64\"]` were found in the response "
            "`platforms` object");
}

TEST_F(UpdateCheck, RequestCarriesPlaceholdersHeadersAndUserAgent) {
  f.server.put("/windows/x86_64/1.153.0/nsis.json", manifest("1.153.0"));
  CheckOptions options;
  options.headers = {{"X-Channel", "beta"}};
  // Placeholders are replaced whether their braces are written as they are or percent-encoded;
  // with this target they give /windows/x86_64/1.153.0/nsis.json.
  auto r = check({"/{{target}}/%7B%7Barch%7D%7D/{{current_version}}/%7B%7Bbundle_type%7D%7D.json"},
                 options);
  ASSERT_TRUE(r) << r.error().message;
  auto requests = f.server.take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/windows/x86_64/1.153.0/nsis.json");
  // The default Accept and User-Agent are sent along with the custom header.
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "umbra-updater/1.0");
  EXPECT_EQ(requests[0]["headers"]["X-Channel"], "beta");

  // A caller's header named accept, in any letter case, replaces the default Accept instead of
  // adding a second one.
  options.headers = {{"accept", "text/plain"}};
  ASSERT_TRUE(check({"/windows/x86_64/1.153.0/nsis.json"}, options));
  requests = f.server.take_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["accept"], "text/plain");
  EXPECT_FALSE(requests[0]["headers"].contains("Accept"));
}

}  // namespace
}  // namespace updater_testing
