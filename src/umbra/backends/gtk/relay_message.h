#pragma once
// The relay's message as WebKit hands it to the main thread: one text, the
// sending frame's address, a line feed, then the call's body (an address
// never holds a line feed). Its length is asked of the value itself before
// any of it is copied, so an oversized message costs the main thread
// nothing; the body is parsed later, on a worker.
#include <jsc/jsc.h>

#include <cstddef>

#include "umbra/app/backend.h"
#include "umbra/core/result.h"

namespace umbra {

// Longest frame address taken, in UTF-16 code units (a page address, not data).
inline constexpr std::size_t kMaxFrameUrlLength = 64 * 1024;

// The message, or the error text its sender gets.
Result<IpcMessage> read_relay_message(JSCValue* value);

}  // namespace umbra
