// The updater's commands through the facility, against the local HTTPS server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "facility_host.h"
#include "umbra/core/bundle_marker.h"
#include "umbra/facilities/updater/update_check.h"
#include "update_server.h"

namespace updater_testing {
namespace {

using umbra::Json;

// gtest makes a new fixture object for each test. Each test therefore gets its own work folder,
// removed in TearDown, while sharing the one Fixture.
class UpdaterFacility : public ::testing::Test {
 protected:
  Fixture& f = Fixture::get();
  std::string work = make_temp_dir("updater-facility");

  void TearDown() override { std::system(("rm -rf " + work).c_str()); }

  // Gives one endpoint URL on the test server per path, together with the given public key.
  Json settings(std::vector<std::string> paths, const std::string& pubkey) {
    Json endpoints = Json::array();
    for (auto& p : paths) endpoints.push_back(f.server.url(p));
    return Json{{"endpoints", endpoints}, {"pubkey", pubkey}};
  }

  // Points the updater at the test CA so it accepts the local server's certificate; the launcher
  // is empty unless given.
  umbra::UpdaterOptions options(umbra::updater::Launcher launcher = {}) {
    umbra::UpdaterOptions o;
    o.ca_file = f.server.ca_file();
    o.launcher = std::move(launcher);
    return o;
  }

  // Serves bytes as the download of an update to version, with the given signature.
  void publish(const std::string& name, const std::string& bytes, const std::string& signature,
               const std::string& version = "1.154.0", const std::string& download_path = "") {
    // The bytes always live under /dl/name, but the manifest's url can name another server path.
    // This lets cases route the download through paths such as /status/404 or /truncate/.
    f.server.put("/dl/" + name, bytes);
    std::string path = download_path.empty() ? "/dl/" + name : download_path;
    // The manifest is served at /name.json, so each call overwrites the previous case's manifest
    // of the same name.
    f.server.put(
        "/" + name + ".json",
        Json{{"version", version},
             {"platforms",
              {{"windows-x86_64", {{"url", f.server.url(path)}, {"signature", signature}}}}}}
            .dump());
  }

  // Signs bytes with key (written to the work folder first).
  std::string signed_by(const MinisignKey& key, const std::string& bytes, bool legacy = false,
                        const std::string& trusted = "") {
    // The counter gives each payload its own file, so its .sig is never one written for earlier
    // bytes.
    std::string file = work + "/payload-" + std::to_string(counter_++);
    write_file(file, bytes);
    return key.sign(file, legacy, trusted);
  }

 private:
  int counter_ = 0;
};

// An http endpoint fails at initialisation. Empty endpoints pass initialisation and only fail once
// check runs.
TEST_F(UpdaterFacility, InitialisationRefusesSettingsThatDoNotRead) {
  umbra::UpdaterOptions none;
  FacilityHost plain(Json{{"endpoints", {"http://127.0.0.1/latest.json"}}, {"pubkey", "k"}}, none);
  ASSERT_FALSE(plain.initialized);
  EXPECT_EQ(plain.initialized.error().message,
            "The configured updater endpoint must use a secure protocol like `https`.");
  FacilityHost missing(Json(nullptr), none);
  EXPECT_FALSE(missing.initialized);

  FacilityHost empty(Json{{"endpoints", Json::array()}, {"pubkey", "k"}}, none);
  ASSERT_TRUE(empty.initialized);
  auto r = empty.call("check", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Updater does not have any endpoints set.");
  EXPECT_EQ(empty.call("uninstall", Json::object()).error().message, "not served");
}

TEST_F(UpdaterFacility, ThisTestProgramIsMarkedAsNsis) {
  EXPECT_EQ(umbra::bundle_type(), "nsis");
  FacilityHost host(settings({"/x.json"}, f.key.pubkey()), options());
  auto kind = host.call("bundle_type", Json::object());
  ASSERT_TRUE(kind);
  EXPECT_EQ(*kind, "nsis");
}

// The manifest's "v" prefix is dropped from the reported version. rawJson keeps the received text,
// including its key order ("zeta" before "alpha"), and the first held update gets rid 1.
TEST_F(UpdaterFacility, CheckAnswersMetadataWithTheManifestAsReceived) {
  const std::string manifest =
      R"({"zeta":1,"version":"v1.154.0","pub_date":"2026-12-01T08:00:00Z","platforms":{"windows-x86_64-nsis":)"
      R"({"url":"https://127.0.0.1/a.exe","signature":"s"}},"alpha":[true,null]})";
  f.server.put("/meta.json", manifest);
  FacilityHost host(settings({"/meta.json"}, f.key.pubkey()), options());
  auto r = host.call("check", Json::object());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->dump(), R"({"rid":1,"currentVersion":"1.153.0","version":"1.154.0",)"
                       R"("date":"2026-12-01T08:00:00Z","body":null,"rawJson":)" +
                           manifest + "}");
  EXPECT_TRUE(host.resources.get<umbra::updater::Update>(1));

  // A version equal to the current 1.153.0 is not an update: check answers null and holds nothing.
  f.server.put("/same.json",
               R"({"version":"1.153.0","url":"https://127.0.0.1/a.exe","signature":"s"})");
  FacilityHost same(settings({"/same.json"}, f.key.pubkey()), options());
  auto none = same.call("check", Json::object());
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none->is_null());
  EXPECT_EQ(same.resources.size(), 0u);
}

TEST_F(UpdaterFacility, CheckRefusesAManifestNestedTooDeeply) {
  // Copying and writing out such a document recurses once per level.
  const std::size_t depth = 200000;
  // Builds 200000 nested arrays inside field "x", far past the 128-level limit the error names.
  f.server.put("/deep.json",
               R"({"version":"1.154.0","url":"https://127.0.0.1/a.exe","signature":"s","x":)" +
                   std::string(depth, '[') + std::string(depth, ']') + "}");
  FacilityHost host(settings({"/deep.json"}, f.key.pubkey()), options());
  auto r = host.call("check", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the updater response nests deeper than 128 levels");
  EXPECT_EQ(host.resources.size(), 0u);
}

// Every case republishes u.bin and its manifest. A download, failed or not, must still end with a
// Finished message.
TEST_F(UpdaterFacility, DownloadVerifiesTheSignature) {
  const std::string payload(300 * 1024 + 17, 'x');
  struct Case {
    const char* name;
    std::function<std::string()> signature;
    std::string served;  // what the server hands out instead of the payload, if anything
    const char* error;   // nullptr: verified
  } cases[] = {
      {"prehashed", [&] { return signed_by(f.key, payload); }, "", nullptr},
      {"legacy", [&] { return signed_by(f.key, payload, true); }, "", nullptr},
      {"another key", [&] { return signed_by(f.other_key, payload); }, "",
       "The signature was created with a different key than the one provided"},
      {"tampered file", [&] { return signed_by(f.key, payload); }, payload + "!",
       "The signature verification failed"},
      {"tampered file, legacy", [&] { return signed_by(f.key, payload, true); },
       "y" + payload.substr(1), "The signature verification failed"},
      {"tampered trusted comment",
       [&] {
         // Signs with a trusted comment, then changes it in the signature text without re-signing.
         std::string file = work + "/tc";
         write_file(file, payload);
         f.key.sign(file, false, "timestamp:1 file:update.zip");
         std::string sig = read_file(file + ".sig");
         // 11 is the length of "timestamp:1", so exactly that text is swapped.
         sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
         return base64(sig);
       },
       "", "The signature verification failed"},
      {"not base64", [] { return std::string("%%%%"); }, "", "Invalid symbol 37, offset 0."},
      {"not minisign", [] { return base64("just some text\n"); }, "",
       "Invalid encoding in minisign data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty served string means the untouched payload is served.
    publish("u.bin", c.served.empty() ? payload : c.served, c.signature());
    FacilityHost host(settings({"/u.bin.json"}, f.key.pubkey()), options());
    auto meta = host.call("check", Json::object());
    ASSERT_TRUE(meta) << meta.error().message;
    auto r = host.call("download", Json{{"rid", (*meta)["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(), (Json{{"event", "Finished"}}));
    if (!c.error) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_TRUE(r->is_number_unsigned());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
    }
  }
}

// Expects Started with the content length (null when the server omits it), then Progress chunks
// summing to the body size, then Finished. An empty body yields only Finished.
TEST_F(UpdaterFacility, DownloadProgressMessages) {
  const std::string payload(1024 * 1024 + 5, 'p');
  struct Case {
    const char* name;
    std::string bytes;
    std::string path;  // served from here
    Json length;
  } cases[] = {
      {"with Content-Length", payload, "/dl/p.bin", Json(payload.size())},
      {"without Content-Length", payload, "/nolength/dl/p.bin", Json(nullptr)},
      {"empty body", "", "/dl/p.bin", Json(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish("p.bin", c.bytes, signed_by(f.key, c.bytes), "1.154.0", c.path);
    FacilityHost host(settings({"/p.bin.json"}, f.key.pubkey()), options());
    auto meta = host.call("check", Json::object());
    ASSERT_TRUE(meta) << meta.error().message;
    // Drains the requests logged by check, so only the download's own request is counted.
    f.server.take_requests();
    auto r = host.call("download", Json{{"rid", (*meta)["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(r) << r.error().message;
    auto requests = f.server.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/octet-stream");

    const auto& m = host.messages;
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), (Json{{"event", "Finished"}}));
    if (c.bytes.empty()) {
      EXPECT_EQ(m.size(), 1u);
      continue;
    }
    EXPECT_EQ(m.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", c.length}}}}));
    std::uint64_t total = 0;
    // Only the messages between the first and the last are Progress.
    for (std::size_t i = 1; i + 1 < m.size(); ++i) {
      EXPECT_EQ(m[i]["event"], "Progress");
      total += m[i]["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(total, c.bytes.size());
  }
}

// Each case fails during transfer. The error must start with the given text, no Finished message
// is expected, and the update handle must stay held for another try.
TEST_F(UpdaterFacility, DownloadFailuresBeforeVerification) {
  const std::string payload(200 * 1024, 'q');
  const std::string sig = signed_by(f.key, payload);
  struct Case {
    const char* name;
    std::string path;
    const char* error;  // beginning of the text
    bool finished;
  } cases[] = {
      {"missing file", "/status/404", "`Download request failed with status: 404 Not Found`",
       false},
      {"server error", "/status/503",
       "`Download request failed with status: 503 Service Unavailable`", false},
      {"cut short", "/truncate/dl/q.bin", "transfer closed", false},
      {"redirect to nowhere", "/redirect-dead", "Failed to connect", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good bytes and signature stay at /dl/q.bin; only the URL in the manifest changes per
    // case.
    publish("q.bin", payload, sig, "1.154.0", c.path);
    FacilityHost host(settings({"/q.bin.json"}, f.key.pubkey()), options());
    auto meta = host.call("check", Json::object());
    ASSERT_TRUE(meta) << meta.error().message;
    auto r = host.call("download_and_install",
                       Json{{"rid", (*meta)["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with(c.error)) << r.error().message;
    const bool finished =
        !host.messages.empty() && host.messages.back() == Json{{"event", "Finished"}};
    EXPECT_EQ(finished, c.finished);
    EXPECT_TRUE(host.resources.get<umbra::updater::Update>((*meta)["rid"].get<std::uint32_t>()))
        << "the update stays held";
  }
}

// Handle 99 was never issued, and install with unknown handles fails too.
TEST_F(UpdaterFacility, UnknownHandlesAreRefused) {
  FacilityHost host(settings({"/x.json"}, f.key.pubkey()), options());
  auto r = host.call("download", Json{{"rid", 99}, {"onEvent", "__CHANNEL__:7"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "resource id 99 is invalid");
  auto i = host.call("install", Json{{"updateRid", 1}, {"bytesRid", 2}});
  EXPECT_FALSE(i);
}

}  // namespace
}  // namespace updater_testing
