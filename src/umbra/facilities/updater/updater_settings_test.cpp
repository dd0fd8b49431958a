/*
 * Exercises read_updater_settings four ways: a full entry read back field by field, the defaults
 * left by an entry with only the required keys, a table of malformed entries that must each fail,
 * and the https rule with and without the plain-transport flag.
 */
#include "umbra/facilities/updater/updater_settings.h"

#include <gtest/gtest.h>

namespace umbra::updater {
namespace {

TEST(UpdaterSettings, ReadsEveryMember) {
  auto s = read_updater_settings(
      Json::parse(R"({"endpoints":["https://h/{{target}}/latest.json"],"pubkey":"k",
      "windows":{"installMode":"quiet","installerArgs":["/D=x"]},"dangerousAcceptInvalidCerts":true})"));
  // If the read fails, streaming the message shows the reader's own error text.
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->endpoints, std::vector<std::string>{"https://h/{{target}}/latest.json"});
  EXPECT_EQ(s->pubkey, "k");
  EXPECT_EQ(s->install_mode, InstallMode::Quiet);
  EXPECT_EQ(s->installer_args, std::vector<std::string>{"/D=x"});
  EXPECT_TRUE(s->accept_invalid_certs);
  EXPECT_FALSE(s->accept_invalid_hostnames);
  EXPECT_FALSE(s->insecure_transport);
}

TEST(UpdaterSettings, DefaultsAndEmptyList) {
  auto s = read_updater_settings(Json::parse(R"({"endpoints":[],"pubkey":"k"})"));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_TRUE(s->endpoints.empty());
  EXPECT_EQ(s->install_mode, InstallMode::Passive);
  EXPECT_TRUE(s->installer_args.empty());
}

TEST(UpdaterSettings, RefusesWhatDoesNotRead) {
  const char* cases[] = {
      "null",
      R"({"endpoints":["https://h/x"]})",
      R"({"endpoints":"https://h/x","pubkey":"k"})",
      R"({"endpoints":[1],"pubkey":"k"})",
      R"({"endpoints":[],"pubkey":"k","windows":{"installMode":"loud"}})",
      R"({"endpoints":[],"pubkey":"k","dangerousAcceptInvalidCerts":"yes"})",
      R"({"endpoints":["no url"],"pubkey":"k"})",
  };
  // Each case is printed when it fails, so a case that unexpectedly reads is easy to pick out.
  for (const char* c : cases) EXPECT_FALSE(read_updater_settings(Json::parse(c))) << c;
}

TEST(UpdaterSettings, EndpointsMustUseHttpsUnlessAllowed) {
  auto plain = read_updater_settings(
      Json::parse(R"({"endpoints":["https://a/x","http://b/x"],"pubkey":"k"})"));
  // The first endpoint is https, so the refusal comes from the second; every endpoint is checked,
  // not only the first.
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().message,
            "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_TRUE(read_updater_settings(Json::parse(
      R"({"endpoints":["http://b/x"],"pubkey":"k","dangerousInsecureTransportProtocol":true})")));
}

}  // namespace
}  // namespace umbra::updater
