/*
 * Keeps page listeners of named events per window, behind one lock, and turns emits into scripts
 * for pages to run. `listen` accepts a registration only when its page matches the page the bus
 * was last told the window shows. `page_replaced` and `window_gone` update that record and drop
 * listeners that no longer belong to the shown page. `emit` and `emit_to` only build `Delivery`
 * records, and the caller evaluates them.
 */
#include "umbra/facilities/builtin/event_bus.h"

#include <algorithm>

#include "umbra/bridge/page_calls.h"

namespace umbra {

// Checks plain ASCII ranges rather than locale-dependent classification, so the accepted set is
// fixed; an empty name is rejected first.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

namespace {
// Recorded for a closed window so a later `listen` from it mismatches for every page id except
// this maximum value.
constexpr std::uint64_t kNoPage = ~std::uint64_t{0};
}

Result<std::uint64_t> EventBus::listen(WindowId window, std::uint64_t page, std::string event,
                                       std::optional<std::string> source_label,
                                       std::uint64_t handler) {
  auto state = state_.lock();
  auto shown = state->shown.find(window);
  // A window the bus was never told about counts as page 0. For example, page 5 asking before
  // `page_replaced(w, 5)` is refused, and accepted after it.
  if ((shown == state->shown.end() ? 0 : shown->second) != page)
    return make_error("the page that asked to listen is gone");
  // Ids start at 1 and are shared across all windows.
  std::uint64_t id = state->next_id++;
  state->listeners.push_back(
      Listener{window, page, std::move(event), std::move(source_label), handler, id});
  return id;
}

void EventBus::unlisten(WindowId window, std::string_view event, std::uint64_t id) {
  auto state = state_.lock();
  // All three must match; an unknown id removes nothing and reports nothing.
  std::erase_if(state->listeners, [&](const Listener& l) {
    return l.window == window && l.event == event && l.id == id;
  });
}

void EventBus::page_replaced(WindowId window, std::uint64_t page) {
  auto state = state_.lock();
  // Recorded before pruning, so later `listen` calls from an older page are refused.
  state->shown[window] = page;
  std::erase_if(state->listeners,
                [&](const Listener& l) { return l.window == window && l.page != page; });
}

void EventBus::window_gone(WindowId window) {
  auto state = state_.lock();
  // The entry is overwritten rather than erased, because erasing would make the window count as
  // page 0 again.
  state->shown[window] = kNoPage;
  std::erase_if(state->listeners, [&](const Listener& l) { return l.window == window; });
}

EventBus::Delivery EventBus::delivery(const Listener& l, const Json& payload) {
  // The handler, event name, listener id and payload become one script; window and page travel
  // with it so the caller can target that page load.
  return Delivery{
      l.window, l.page,
      run_callback_script(l.handler, Json{{"event", l.event}, {"id", l.id}, {"payload", payload}})};
}

std::vector<EventBus::Delivery> EventBus::emit(std::string_view event, const Json& payload) const {
  // The lock covers only building the scripts; the caller evaluates the returned deliveries after
  // it is released.
  auto state = state_.lock();
  std::vector<Delivery> out;
  // Deliveries follow registration order.
  for (const Listener& l : state->listeners)
    if (l.event == event) out.push_back(delivery(l, payload));
  return out;
}

std::vector<EventBus::Delivery> EventBus::emit_to(std::string_view label, std::string_view event,
                                                  const Json& payload,
                                                  std::optional<WindowId> window) const {
  auto state = state_.lock();
  std::vector<Delivery> out;
  for (const Listener& l : state->listeners) {
    if (l.event != event) continue;
    if (window && l.window != *window) continue;
    // A listener with no source label accepts every label.
    if (l.source_label && *l.source_label != label) continue;
    out.push_back(delivery(l, payload));
  }
  return out;
}

std::size_t EventBus::listener_count() const {
  auto state = state_.lock();
  return state->listeners.size();
}

}  // namespace umbra
