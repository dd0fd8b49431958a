#pragma once
// The session bus, shared by the tray and the theme watch. Connected once,
// in the background, on first use: nothing waits for the bus.
#include <gio/gio.h>

#include <functional>

namespace umbra {

struct GtkState;

// Calls use on the main thread with the connection, or with null when there
// is no session bus. At once when the answer is already known.
void with_session_bus(GtkState& state, std::function<void(GDBusConnection*)> use);

// Forgets the connection and any pending request (the backend is going away).
void drop_session_bus(GtkState& state);

}  // namespace umbra
