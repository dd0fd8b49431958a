// One download by the updater in a process of its own, so that the benchmark
// pairs whole processes with the curl command.
//   updater_download_probe URL CA_FILE [PUBKEY_BASE64 SIGNATURE_BASE64]
// With a key and a signature the download is verified as the facility
// verifies it. Prints "bytes=N rss_before=B peak_rss=P" (bytes of memory);
// the peak counts from the process's start, so libcurl's and OpenSSL's own
// start-up is part of the growth.
#include <cstdio>
#include <fstream>
#include <string>

#include "umbra/facilities/updater/update_download.h"

namespace {

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s URL CA_FILE [PUBKEY_BASE64 SIGNATURE_BASE64]\n", argv[0]);
    return 2;
  }
  using namespace umbra::updater;
  TransportPolicy policy;
  policy.ca_file = argv[2];
  const auto no_progress = [](const umbra::Json&) {};
  const long rss_before = status_kib("VmRSS");
  auto bytes = argc == 5
                   ? download_verified_update(argv[1], {}, policy, no_progress, argv[3], argv[4])
                   : download_update(argv[1], {}, policy, no_progress);
  const long peak = status_kib("VmHWM");
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
    return 1;
  }
  std::printf("bytes=%zu rss_before=%ld peak_rss=%ld\n", bytes->size(), rss_before * 1024,
              peak * 1024);
  return 0;
}
