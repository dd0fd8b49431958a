/*
 * Tests read_manifest on valid manifests of both shapes and on a table of invalid ones, and checks
 * SemVer ordering after leading v letters are removed.
 */
#include "umbra/facilities/updater/update_manifest.h"

#include <gtest/gtest.h>

namespace umbra::updater {
namespace {

// With platforms present, the top-level url is ignored, everywhere stays empty and unknown fields
// such as "extra" are accepted.
TEST(UpdateManifest, ReadsPlatformsAndIgnoresTopLevelDownload) {
  auto m = read_manifest(
      Json::parse(R"({"version":"v1.154.0","notes":"n","pub_date":"2026-12-01T10:00:00.5+01:00",
      "url":"https://ignored/x","platforms":{"windows-x86_64":{"url":"https://h/a.exe","signature":"c2ln"}},
      "extra":1})"));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version.to_string(), "1.154.0");
  EXPECT_EQ(m->notes, "n");
  EXPECT_EQ(m->pub_date, "2026-12-01T10:00:00.5+01:00");
  ASSERT_TRUE(m->platforms);
  ASSERT_EQ(m->platforms->size(), 1u);
  EXPECT_EQ((*m->platforms)[0].second.url, "https://h/a.exe");
  EXPECT_FALSE(m->everywhere);
}

// Both leading v letters of "vv2.0.0-rc.1" are dropped, and "name" serves when "version" is
// absent.
TEST(UpdateManifest, NameStandsInForVersionAndLeadingVsAreDropped) {
  auto m =
      read_manifest(Json::parse(R"({"name":"vv2.0.0-rc.1","url":"https://h/a","signature":"s"})"));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version.to_string(), "2.0.0-rc.1");
  ASSERT_TRUE(m->everywhere);
  EXPECT_EQ(m->everywhere->signature, "s");
}

TEST(UpdateManifest, Errors) {
  struct Case {
    const char* json;
    const char* expected;  // the error text, or its beginning when it ends in ": "
  } cases[] = {
      {R"({"version":"1.0.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://h/a"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","pub_date":"yesterday","url":"https://h/a","signature":"s"})",
       "invalid value for `pub_date`: "},
      {R"({"version":"1.0.0","pub_date":"2026-02-30T00:00:00Z","url":"https://h/a","signature":"s"})",
       "invalid value for `pub_date`: "},
      {R"({"version":"1.0.0","pub_date":"2026-02-03T00:00:00","url":"https://h/a","signature":"s"})",
       "invalid value for `pub_date`: "},
      {R"({"url":"https://h/a","signature":"s"})", "missing field `version`"},
      {R"({"version":"1.0","url":"https://h/a","signature":"s"})", "invalid value for `version`: "},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://h/a"}}})",
       "missing field `signature` for platform `windows-x86_64`"},
      {R"({"version":"1.0.0","url":"not a url","signature":"s"})", "invalid value for `url`: "},
      {R"([1])", "invalid type: expected the update manifest to be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto m = read_manifest(Json::parse(c.json));
    ASSERT_FALSE(m);
    std::string expected = c.expected;
    // Messages that embed a reason from the date, version or URL parser vary, so only their fixed
    // prefix is compared.
    if (expected.ends_with(": "))
      EXPECT_TRUE(m.error().message.starts_with(expected)) << m.error().message;
    else
      EXPECT_EQ(m.error().message, expected);
  }
}

TEST(UpdateManifest, VersionPrecedence) {
  auto v = [](const char* t) { return *parse_version_text(t); };
  EXPECT_GT(v("1.153.1"), v("1.153.0"));
  EXPECT_GT(v("v1.153.1"), v("1.153.0"));
  EXPECT_EQ(v("v1.153.0"), v("1.153.0"));
  // Build metadata takes part in ordering: a version with a build suffix ranks above the same
  // version without one.
  EXPECT_GT(v("1.153.0+1"), v("1.153.0"));
  EXPECT_LT(v("1.154.0-rc.1"), v("1.154.0"));
  // Numeric prerelease identifiers compare as numbers, so 2 ranks below 10.
  EXPECT_LT(v("1.154.0-rc.2"), v("1.154.0-rc.10"));
  // When the leading identifiers are equal, the longer prerelease ranks higher.
  EXPECT_LT(v("1.154.0-alpha"), v("1.154.0-alpha.1"));
  // Numeric build identifiers also compare as numbers, so 2 ranks below 10.
  EXPECT_LT(v("1.154.0+build.2"), v("1.154.0+build.10"));
  // A leading zero is accepted in build metadata, and 01 compares as the number 1, below 2.
  EXPECT_LT(v("1.154.0+01"), v("1.154.0+2"));
}

}  // namespace
}  // namespace umbra::updater
