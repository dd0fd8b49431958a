// A program that finds an update on the test server and installs it, the way
// the page's update road does: check, then download_and_install. It ends
// through the installer hand-off; any answer means the hand-off did not happen.
#include <cstdio>
#include <cstdlib>

#include "facility_host.h"

int main(int argc, char** argv) {
  const char* endpoint = std::getenv("UPDATER_PROBE_ENDPOINT");
  const char* pubkey = std::getenv("UPDATER_PROBE_PUBKEY");
  const char* ca = std::getenv("UPDATER_PROBE_CA");
  if (!endpoint || !pubkey || !ca) return 2;
  umbra::UpdaterOptions options;
  options.ca_file = ca;
  updater_testing::FacilityHost host(umbra::Json{{"endpoints", {endpoint}}, {"pubkey", pubkey}},
                                     std::move(options),
                                     std::vector<std::string>(argv, argv + argc));
  if (!host.initialized) return 4;
  auto meta = host.call("check", umbra::Json::object());
  if (!meta || meta->is_null()) {
    std::fprintf(stderr, "check: %s\n", meta ? "no update" : meta.error().message.c_str());
    return 5;
  }
  auto answer = host.call("download_and_install",
                          umbra::Json{{"rid", (*meta)["rid"]}, {"onEvent", "__CHANNEL__:7"}});
  std::printf("answered: %s\n", answer ? answer->dump().c_str() : answer.error().message.c_str());
  return 3;
}
