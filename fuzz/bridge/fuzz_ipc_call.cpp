// Any bytes a page can send: parsed, and when they parse, the arguments go
// through what the bridge does with them (channel arguments, answer text).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "umbra/bridge/channel_registry.h"
#include "umbra/bridge/ipc_call.h"
#include "umbra/bridge/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto call = umbra::parse_ipc_call(body);
  if (!call) {
    if (call.error().message.empty()) __builtin_trap();
    return 0;
  }
  if (!call->args.is_object() || call->cmd.empty()) __builtin_trap();
  (void)umbra::json_text(call->args);
  for (const auto& [name, value] : call->args.items()) (void)umbra::parse_channel_arg(value);
  return 0;
}
