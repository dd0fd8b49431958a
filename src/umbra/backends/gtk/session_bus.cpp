#include "umbra/backends/gtk/session_bus.h"

#include "umbra/backends/gtk/gtk_state.h"

namespace umbra {
namespace {

// Outlives the state if the backend goes first: the answer then finds no state.
struct BusRequest {
  GtkState* state = nullptr;
  GCancellable* cancel = g_cancellable_new();
};

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<BusRequest*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  g_clear_error(&error);
  GtkState* state = request->state;
  g_object_unref(request->cancel);
  delete request;
  if (!state) {
    if (bus) g_object_unref(bus);
    return;
  }
  state->bus_request = nullptr;
  state->bus = bus;
  state->bus_known = true;
  // The connection stays when a peer goes; the program does not end with it.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  auto waiting = std::move(state->bus_waiters);
  state->bus_waiters.clear();
  for (auto& use : waiting) use(bus);
}

}  // namespace

void with_session_bus(GtkState& state, std::function<void(GDBusConnection*)> use) {
  if (state.bus_known) return use(state.bus);
  state.bus_waiters.push_back(std::move(use));
  if (state.bus_request) return;
  auto* request = new BusRequest{&state};
  state.bus_request = request;
  g_bus_get(G_BUS_TYPE_SESSION, request->cancel, on_bus, request);
}

void drop_session_bus(GtkState& state) {
  if (auto* request = static_cast<BusRequest*>(state.bus_request)) {
    request->state = nullptr;
    g_cancellable_cancel(request->cancel);
    state.bus_request = nullptr;
  }
  state.bus_waiters.clear();
  if (state.bus) {
    // Whatever is queued (a reply to the tray's last menu click) still goes out.
    g_dbus_connection_flush(state.bus, nullptr, nullptr, nullptr);
    g_object_unref(state.bus);
  }
  state.bus = nullptr;
  state.bus_known = false;
}

}  // namespace umbra
