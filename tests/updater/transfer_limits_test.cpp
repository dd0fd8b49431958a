// Transfers that never end by themselves: a peer that says nothing, one that
// sends without end, one that trickles. Each ends as an error, and a stop
// request ends any of them at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "umbra/facilities/updater/update_check.h"
#include "umbra/facilities/updater/update_download.h"
#include "update_server.h"

namespace updater_testing {
namespace {

using namespace umbra::updater;
using ::testing::AnyOf;
using ::testing::HasSubstr;

// A TCP port that takes connections (the kernel completes them) and never
// says a word: the TLS handshake waits for ever.
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    EXPECT_EQ(::listen(fd_, 64), 0);
    socklen_t len = sizeof(addr);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPeer() { ::close(fd_); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }
  // Whether a connection has come in (hang guard only).
  bool connected() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 60000) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

template <class T>
umbra::Status status_of(const umbra::Result<T>& r) {
  return r ? umbra::ok_status() : umbra::Status(r.error());
}

class TransferLimits : public ::testing::Test {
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

  umbra::Result<std::shared_ptr<Update>> check(const std::string& url, std::stop_token stop = {}) {
    CheckOptions options;
    options.stop = stop;
    return check_for_update({url}, target, options, policy);
  }

  // Waits (hang guard only) until the server has seen a request for path.
  bool requested(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
      for (auto& r : f.server.take_requests())
        if (r["path"] == path) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(TransferLimits, APeerThatSaysNothingFailsAsANetworkErrorWithoutATimeout) {
  SilentPeer silent;
  policy.stall_limit = std::chrono::seconds(1);
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"no TLS handshake", silent.url()},
      {"no answer to the request", f.server.url("/stall")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = check(c.url);
    ASSERT_FALSE(result);
    // The HTTP client's own description of the time-out.
    EXPECT_THAT(result.error().message,
                AnyOf(HasSubstr("timed out"), HasSubstr("timeout"), HasSubstr("too slow")));
  }
}

TEST_F(TransferLimits, AManifestPastTheSizeCapFailsTheCheckWithoutBeingHeld) {
  for (const char* path : {"/endless", "/huge-length"}) {
    SCOPED_TRACE(path);
    auto result = check(f.server.url(path));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kManifestTooLarge);
  }
}

TEST_F(TransferLimits, AStopRequestEndsATransferAtOnceWhereverItIs) {
  // The default stall limit: only the stop request can end these in time.
  SilentPeer silent;
  struct Case {
    const char* name;
    std::function<umbra::Status(std::stop_token)> transfer;
    std::function<bool()> in_flight;
  } cases[] = {
      {"check while connecting",
       [&](std::stop_token s) { return status_of(check(silent.url(), s)); },
       [&] { return silent.connected(); }},
      {"check while receiving",
       [&](std::stop_token s) { return status_of(check(f.server.url("/trickle"), s)); },
       [&] { return requested("/trickle"); }},
      {"download while receiving",
       [&](std::stop_token s) {
         DownloadOptions o;
         o.stop = s;
         return status_of(
             download_update(f.server.url("/trickle"), o, policy, [](const umbra::Json&) {}));
       },
       [&] { return requested("/trickle"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::stop_source stop;
    auto outcome = std::async(std::launch::async, c.transfer, stop.get_token());
    ASSERT_TRUE(c.in_flight());
    stop.request_stop();
    umbra::Status s = outcome.get();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, kTransferCancelled);
  }

  // Asked before it starts: nothing is sent.
  std::stop_source early;
  early.request_stop();
  auto result = check(f.server.url("/trickle"), early.get_token());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kTransferCancelled);
  EXPECT_TRUE(f.server.take_requests().empty());
}

}  // namespace
}  // namespace updater_testing
