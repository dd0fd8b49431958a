#include "umbra/bridge/page_calls.h"

#include "umbra/bridge/json_text.h"

namespace umbra {
namespace {

std::string internals_call(const std::string& function, const std::string& args) {
  std::string g = std::string("window.") + kPageInternals;
  return g + "&&" + g + "." + function + "(" + args + ");";
}

}  // namespace

// JSON text is valid script source, so data needs no further escaping.
std::string run_callback_script(std::uint64_t callback_id, const Json& data) {
  return internals_call("runCallback", std::to_string(callback_id) + "," + json_text(data));
}

std::string channel_ready_script(std::uint32_t channel_id) {
  return internals_call("channelReady", std::to_string(channel_id));
}

}  // namespace umbra
