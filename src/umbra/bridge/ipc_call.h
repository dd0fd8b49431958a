#pragma once
// One command call as the page library sends it: the JSON object
// {"id": <callback id>, "cmd": <name>, "args": <object>, "key": <command key>}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra {

// Limits on what a page may send; beyond them the call is answered with an error.
inline constexpr std::size_t kMaxIpcBodyBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxIpcNesting = 128;

struct IpcCall {
  std::uint64_t id = 0;
  std::string cmd;
  Json args;  // always an object
  std::string key;
};

// The call, or the error text the page receives. Never throws.
Result<IpcCall> parse_ipc_call(std::string_view body);

}  // namespace umbra
