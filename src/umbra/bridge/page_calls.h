#pragma once
// The scripts native code evaluates in a page's main world to reach the page
// library. The functions they call are installed by bridge_init_script();
// each script does nothing on a page the framework did not initialise.
//
//   runCallback(id, data)   calls the page callback registered under id
//                           (event listeners), with data as its argument
//   channelReady(id)        tells channel id that messages are waiting; the
//                           page fetches them with the channel-data command
//                           (see channel_registry.h)
#include <cstdint>
#include <string>

#include "umbra/core/json.h"

namespace umbra {

// The global the page library finds the bridge under.
inline constexpr const char* kPageInternals = "__UMBRA_INTERNALS__";

std::string run_callback_script(std::uint64_t callback_id, const Json& data);
std::string channel_ready_script(std::uint32_t channel_id);

}  // namespace umbra
