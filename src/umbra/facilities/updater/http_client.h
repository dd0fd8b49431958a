#pragma once
// GET over HTTPS through libcurl, with the updater's user-agent, redirects
// limited to the allowed schemes, and the trust settings of the facility.
// Every transfer can be cancelled, and one that receives nothing for the
// stall limit fails, whether or not the caller gave a time-out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace umbra::updater {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kUserAgent = "umbra-updater/1.0";
inline constexpr const char* kTransferCancelled = "the transfer was cancelled";

struct TransportPolicy {
  bool allow_plain_http = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Trust only these authorities instead of the system's store. Set by tests
  // through the facility's options; the release program never sets it.
  std::optional<std::string> ca_file;
  // Connecting, or receiving not one byte, for this long fails the transfer.
  std::chrono::seconds stall_limit{60};
};

struct HttpRequest {
  std::string url;
  HeaderList headers;  // sent as given, after the defaults they override
  std::string accept;  // "Accept" unless headers name one
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::stop_token stop;  // a stop request ends the transfer at once
};

struct HttpResponseHead {
  long status = 0;
  HeaderList headers;  // of the final response, names as received
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

// Called once the final response's head is complete, before any body piece;
// returning false stops the transfer without an error.
using OnHead = std::function<bool(const HttpResponseHead&)>;
using OnBody = std::function<bool(std::span<const std::uint8_t>)>;

struct HttpOutcome {
  std::optional<HttpResponseHead> head;  // absent when no response arrived
  std::optional<std::string> error;      // the transfer failed; before or after the head
  bool stopped = false;                  // a callback asked to stop
  bool cancelled = false;                // ended by the request's stop token; error says so
};

HttpOutcome http_get(const HttpRequest& request, const TransportPolicy& policy,
                     const OnHead& on_head, const OnBody& on_body);

}  // namespace umbra::updater
