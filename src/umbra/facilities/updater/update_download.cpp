/*
 * Fetches an update's installer into one in-memory buffer through http_get, reporting progress
 * through a callback, and can check the result against a signature. receive_update runs the
 * transfer. Its head callback refuses non-2xx answers and sizes the DownloadSink from
 * Content-Length. Its body callback sends "Started" once, then one "Progress" message per piece,
 * and appends each piece to the sink. download_update and download_verified_update differ only in
 * whether the sink also hashes the bytes as they arrive, and in whether verify_update runs on the
 * finished buffer.
 */
#include "umbra/facilities/updater/update_download.h"

#include <limits>

#include "umbra/facilities/updater/minisign.h"
#include "umbra/facilities/updater/reason_phrase.h"

namespace umbra::updater {
namespace {

// Larger announced lengths are not trusted for an advance reservation.
constexpr std::uint64_t kMaxReserve = std::uint64_t{4} << 30;
// Without a usable length, address space for this much is taken at once:
// untouched pages cost nothing, and a buffer that need not move as it grows
// never waits for the sink's helpers to let go of it.
constexpr std::size_t kSpaceWithoutLength = std::size_t{1} << 30;

}  // namespace

// Accepts at most one leading '+' and then only ASCII digits. Empty text, spaces, a minus sign,
// hex forms and overflow all give nullopt, so a malformed header leads to the no-length path
// instead of a wrong reservation.
std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Overflow is tested before multiplying. With value 1844674407370955161 and digit 5, the bound
    // (2^64-1-5)/10 is 1844674407370955161, so the check passes and the result is the maximum.
    // Digit 6 lowers the bound to 1844674407370955160, and the text is refused.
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
  // The phrase is added only when reason_phrase knows the code; for 599 only the number appears.
  if (std::string_view phrase = reason_phrase(status); !phrase.empty()) {
    text += ' ';
    text += phrase;
  }
  text += '`';
  return text;
}

namespace {

Result<ReceivedBytes> receive_update(const std::string& url, const DownloadOptions& options,
                                     const TransportPolicy& policy,
                                     const std::function<void(const Json&)>& progress, bool hash) {
  HttpRequest request;
  request.url = url;
  request.headers = options.headers;
  request.accept = "application/octet-stream";
  request.timeout = options.timeout;
  request.stop = options.stop;

  // hash is true only for a prehashed signature; the hash that finish returns is then passed on to
  // verify_update.
  DownloadSink sink(hash);
  std::optional<std::uint64_t> length;
  bool started = false;
  bool out_of_memory = false;
  // One message, its length changed for every piece: thousands of pieces a second.
  Json piece_message{{"event", "Progress"}, {"data", {{"chunkLength", 0}}}};
  // A reference into piece_message, so each piece only overwrites this one number before the same
  // object is sent again.
  Json& chunk_length = piece_message["data"]["chunkLength"];

  auto on_head = [&](const HttpResponseHead& head) {
    // Returning false stops the transfer before any body arrives; the status stays in out.head, so
    // the check after http_get reports it.
    if (head.status < 200 || head.status > 299) return false;
    if (auto value = head.header("Content-Length")) length = parse_content_length(*value);
    // A length up to 4 GiB is reserved exactly; an absent, unparsable or larger length takes the 1
    // GiB address-space path instead.
    if (length && *length <= kMaxReserve)
      sink.reserve(static_cast<std::size_t>(*length));
    else
      sink.reserve_space(kSpaceWithoutLength);
    return true;
  };
  auto on_body = [&](std::span<const std::uint8_t> piece) {
    // "Started" is sent on the first piece, after on_head has run, so contentLength is the parsed
    // header or null.
    if (!started) {
      started = true;
      progress(Json{{"event", "Started"},
                    {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
    }
    chunk_length = piece.size();
    progress(piece_message);
    // A failed append sets the flag and aborts the transfer; the flag is checked ahead of
    // out.error, so the reported reason is memory.
    if (!sink.append(piece)) {
      out_of_memory = true;
      return false;
    }
    return true;
  };

  HttpOutcome out = http_get(request, policy, on_head, on_body);
  // Order of checks: cancellation first, then a refused status, then memory, then any other
  // transport error. "Finished" is sent only when none of them applies.
  if (out.cancelled) return make_error(*out.error);
  if (out.head && (out.head->status < 200 || out.head->status > 299))
    return make_error(download_status_message(out.head->status));
  if (out_of_memory) return make_error("not enough memory to hold the download");
  if (out.error) return make_error(*out.error);
  progress(Json{{"event", "Finished"}});
  return sink.finish();
}

}  // namespace

Result<ByteBuffer> download_update(const std::string& url, const DownloadOptions& options,
                                   const TransportPolicy& policy,
                                   const std::function<void(const Json&)>& progress) {
  // No signature is checked here, so the sink does not hash.
  auto received = receive_update(url, options, policy, progress, false);
  if (!received) return received.error();
  return std::move(received->bytes);
}

Result<ByteBuffer> download_verified_update(const std::string& url, const DownloadOptions& options,
                                            const TransportPolicy& policy,
                                            const std::function<void(const Json&)>& progress,
                                            std::string_view pubkey_base64,
                                            std::string_view signature_base64) {
  // The signature text alone decides whether to hash during the transfer.
  auto received =
      receive_update(url, options, policy, progress, is_prehashed_signature(signature_base64));
  if (!received) return received.error();
  // nullptr when the sink did not hash; verify_update receives the whole buffer either way.
  const Blake2b512* hash = received->hash ? &*received->hash : nullptr;
  if (auto s = verify_update(pubkey_base64, signature_base64, received->bytes.bytes(), hash); !s)
    return s.error();
  // The bytes are returned only after verification succeeds; on failure they are dropped along
  // with received.
  return std::move(received->bytes);
}

}  // namespace umbra::updater
