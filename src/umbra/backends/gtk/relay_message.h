#pragma once
// The relay's message as WebKit hands it to the main thread: one text as
// relay_text() writes it (page_transport.h). Its length is asked of the value itself before
// any of it is copied, so an oversized message costs the main thread
// nothing; the body is parsed later, on a worker.
#include <jsc/jsc.h>

#include <cstddef>

#include "umbra/app/backend.h"
#include "umbra/app/page_transport.h"
#include "umbra/core/result.h"

namespace umbra {

// The message, or the error text its sender gets.
Result<IpcMessage> read_relay_message(JSCValue* value);

}  // namespace umbra
