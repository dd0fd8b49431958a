#pragma once
// The command bridge between pages and native code.
#include <string>

#include "umbra/app/backend.h"

namespace umbra {

class Manager;

// The document-start script the framework gives every page it initialises;
// it carries the per-process command key.
std::string bridge_init_script(const std::string& command_key);

// Parses one message from a page, checks it and hands it to its facility.
void dispatch_ipc(Manager& manager, WindowId window, IpcMessage message, IpcResponder respond);

}  // namespace umbra
