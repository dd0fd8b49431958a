#include "umbra/facilities/updater/update_download.h"

#include <limits>

#include "umbra/facilities/updater/reason_phrase.h"

namespace umbra::updater {
namespace {

// Larger announced lengths are not trusted for an advance reservation.
constexpr std::uint64_t kMaxReserve = std::uint64_t{4} << 30;

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string download_status_message(long status) {
  // Appended piece by piece, not prepended to temporaries: GCC 12 reports a
  // false -Wrestrict there.
  std::string text = "`Download request failed with status: ";
  text += std::to_string(status);
  if (std::string_view phrase = reason_phrase(status); !phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  text += '`';
  return text;
}

Result<ByteBuffer> download_update(const std::string& url, const DownloadOptions& options,
                                   const TransportPolicy& policy,
                                   const std::function<void(const Json&)>& progress) {
  HttpRequest request;
  request.url = url;
  request.headers = options.headers;
  request.accept = "application/octet-stream";
  request.timeout = options.timeout;
  request.stop = options.stop;

  ByteBuffer buffer;
  std::optional<std::uint64_t> length;
  bool started = false;
  bool out_of_memory = false;

  auto on_head = [&](const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) return false;
    if (auto value = head.header("Content-Length")) length = parse_content_length(*value);
    if (length && *length <= kMaxReserve) buffer.reserve(static_cast<std::size_t>(*length));
    return true;
  };
  auto on_body = [&](std::span<const std::uint8_t> piece) {
    if (!started) {
      started = true;
      progress(Json{{"event", "Started"},
                    {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    }
    progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
    if (!buffer.append(piece)) {
      out_of_memory = true;
      return false;
    }
    return true;
  };

  HttpOutcome out = http_get(request, policy, on_head, on_body);
  if (out.cancelled) return make_error(*out.error);
  if (out.head && (out.head->status < 200 || out.head->status > 299))
    return make_error(download_status_message(out.head->status));
  if (out_of_memory) return make_error("not enough memory to hold the download");
  if (out.error) return make_error(*out.error);
  progress(Json{{"event", "Finished"}});
  return buffer;
}

}  // namespace umbra::updater
