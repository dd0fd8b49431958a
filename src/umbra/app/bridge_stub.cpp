/*
 * Provides a bridge with no init script that rejects every page call with an error.
 */
#include "umbra/app/bridge.h"

namespace umbra {

std::string bridge_init_script(const std::string&) { return {}; }

void dispatch_ipc(Manager&, WindowId, IpcMessage, IpcResponder respond) {
  respond(false, "the command bridge is not available");
}

}  // namespace umbra
