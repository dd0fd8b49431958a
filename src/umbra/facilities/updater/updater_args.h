#pragma once
// Reading the optional arguments the updater's commands share.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "umbra/core/json.h"
#include "umbra/core/result.h"
#include "umbra/facilities/updater/http_client.h"

namespace umbra::updater {

// "headers": a list of [name, value] pairs or an object of names to values.
Result<HeaderList> read_headers(const Json& args);
// "timeout" in milliseconds.
Result<std::optional<std::chrono::milliseconds>> read_timeout(const Json& args);
Result<std::optional<std::string>> read_text(const Json& args, const char* key);
Result<bool> read_flag(const Json& args, const char* key);
Result<std::uint32_t> read_rid(const Json& args, const char* key);

}  // namespace umbra::updater
