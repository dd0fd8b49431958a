#pragma once
// Fetching an update's installer into memory with progress messages.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "umbra/core/json.h"
#include "umbra/core/result.h"
#include "umbra/facilities/updater/byte_buffer.h"
#include "umbra/facilities/updater/download_sink.h"
#include "umbra/facilities/updater/http_client.h"

namespace umbra::updater {

struct DownloadOptions {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::stop_token stop;  // cancels the download
};

// "Content-Length" as a number: an optional "+" and decimal digits that fit.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

// "`Download request failed with status: 404 Not Found`"
std::string download_status_message(long status);

// Sends "Started", "Progress" and "Finished" through progress, in that order.
Result<ByteBuffer> download_update(const std::string& url, const DownloadOptions& options,
                                   const TransportPolicy& policy,
                                   const std::function<void(const Json&)>& progress);

// The download, verified against the configured key and the update's
// signature after "Finished". For a prehashed signature the hash is computed
// while the bytes arrive; the verdict is the one over the whole buffer.
Result<ByteBuffer> download_verified_update(const std::string& url, const DownloadOptions& options,
                                            const TransportPolicy& policy,
                                            const std::function<void(const Json&)>& progress,
                                            std::string_view pubkey_base64,
                                            std::string_view signature_base64);

}  // namespace umbra::updater
