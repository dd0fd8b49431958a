#pragma once
// Reading the arguments the updater's commands share, on top of the
// framework's argument reader (its error texts among them).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "umbra/app/invocation_args.h"
#include "umbra/core/json.h"
#include "umbra/core/result.h"
#include "umbra/facilities/updater/http_client.h"

namespace umbra::updater {

// "headers": a list of [name, value] pairs or an object of names to values.
Result<HeaderList> read_headers(CommandArgs call);
// "timeout" in milliseconds.
Result<std::optional<std::chrono::milliseconds>> read_timeout(CommandArgs call);
Result<std::uint32_t> read_rid(CommandArgs call, const char* key);

}  // namespace umbra::updater
