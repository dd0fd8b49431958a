#pragma once
// The message a later launch sends to the running instance, and its framing
// on the hand-over socket.
//
// Payload (UTF-8): working directory, "|", the arguments joined with "|",
// then one NUL byte. Frame on the socket: a 12-byte header, dwData as a
// little-endian u64 and cbData (the payload's length with its NUL) as a
// little-endian u32, followed by the cbData payload bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace umbra {

inline constexpr std::uint64_t kHandoverTag = 1542;
// Longer payloads are dropped by the receiver, and never sent.
inline constexpr std::size_t kMaxHandoverBytes = 32 * 1024;
inline constexpr std::size_t kHandoverHeaderBytes = 12;

struct Handover {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const Handover&) const = default;
};

// The payload, NUL included. Text that is not valid UTF-8 is repaired (an
// ill-formed working directory is sent empty instead). Trailing arguments
// that would take the payload past kMaxHandoverBytes are left out, so that
// the running instance still comes forward.
std::string encode_handover(std::string_view cwd, const std::vector<std::string>& args);

// std::nullopt for anything that is not a well-formed hand-over: another
// dwData, an empty or oversized payload, no NUL, text that is not UTF-8.
// The payload is split at every "|" up to the NUL: the first piece is the
// working directory, the others (none without any "|") the arguments.
// Bytes after the first NUL are ignored.
std::optional<Handover> parse_handover(std::uint64_t dw_data,
                                       std::span<const std::uint8_t> payload);

struct HandoverHeader {
  std::uint64_t dw_data = 0;
  std::uint32_t cb_data = 0;
};
std::array<std::uint8_t, kHandoverHeaderBytes> encode_handover_header(HandoverHeader header);
HandoverHeader decode_handover_header(std::span<const std::uint8_t, kHandoverHeaderBytes> bytes);

}  // namespace umbra
