#pragma once
// How a page's command calls travel between the framework's document-start
// script (bridge_init_script) and a backend. Part of the backend contract:
// every backend carries calls this way, so the script works unchanged on it.
//
//   page -> backend  The script dispatches a DOM CustomEvent kIpcEvent on
//                    `document`; its `detail` is the call's JSON text
//                    ({"id", "cmd", "args", "key"}). The backend's relay, in a
//                    world the page cannot reach, takes the event, adds the
//                    sending frame's address as the platform reports it, and
//                    hands both to BackendSink::on_ipc_message. A relay that
//                    passes one text to native code posts relay_text().
//   backend -> page  The IpcResponder's answer, as relay_answer() writes it,
//                    goes back to the relay, which dispatches a CustomEvent
//                    kIpcReplyEvent whose `detail` is the JSON text
//                    {"id": <the call's id>, "ok": <bool>, "payload": <text>}:
//                    a JSON text when ok, the error text otherwise.
//
// A relay refuses what is beyond the limits before native code copies it,
// answering "invalid command call: " and the reason.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "umbra/app/backend.h"

namespace umbra {

inline constexpr std::string_view kIpcEvent = "umbra:ipc";
inline constexpr std::string_view kIpcReplyEvent = "umbra:ipc-reply";
// Between the frame's address and the body in a relay text.
inline constexpr char kRelaySeparator = '\n';

// Longest call body taken, in bytes of UTF-8.
inline constexpr std::size_t kMaxIpcBodyBytes = 16 * 1024 * 1024;
// Longest frame address taken, in UTF-16 code units (a page address, not data).
inline constexpr std::size_t kMaxFrameUrlLength = 64 * 1024;

// The one text a relay posts: the frame's address, a line feed, the body
// (an address never holds a line feed).
std::string relay_text(std::string_view frame_url, std::string_view body);
// The address and body of a relay text; none without the line feed.
std::optional<IpcMessage> split_relay_text(std::string_view text);

// What native code hands back to the relay for one call: {"ok": <bool>, "payload": <text>}.
std::string relay_answer(bool ok, const std::string& payload);

}  // namespace umbra
