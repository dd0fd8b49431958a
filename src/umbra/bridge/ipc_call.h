#pragma once
// One command call as the page library sends it: the JSON object
// {"id": <callback id>, "cmd": <name>, "args": <object>, "key": <command key>}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "umbra/app/page_transport.h"
#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra {

// Beyond kMaxIpcBodyBytes (page_transport.h) or this depth of nesting the
// call is answered with an error.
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
