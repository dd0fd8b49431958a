#pragma once
// Page listeners of named events, per window. A listener names the event and,
// optionally, the one window label it wants events from; native code and
// pages emit to all listeners of a name or to those of one target.
//
// A listener belongs to the page load that registered it (PageLoads): it ends
// when its window shows another page or is gone, and a registration from a
// page that is already gone is refused.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/app/backend.h"
#include "umbra/core/guarded.h"
#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra {

// The window's resize event as the page library listens for it; payload {width, height}.
inline constexpr std::string_view kResizeEvent = "umbra://resize";

// Event names: letters, digits, "-", "/", ":" and "_", not empty.
bool valid_event_name(std::string_view name);

class EventBus {
 public:
  struct Delivery {
    WindowId window;
    std::uint64_t page;  // evaluated only while the window still shows it
    std::string script;  // evaluated in that window's page
  };

  // source_label: events only from that label; none for any. Returns the
  // listener's id.
  Result<std::uint64_t> listen(WindowId window, std::uint64_t page, std::string event,
                               std::optional<std::string> source_label, std::uint64_t handler);
  void unlisten(WindowId window, std::string_view event, std::uint64_t id);

  // The window shows a new page: the listeners of its earlier pages end.
  void page_replaced(WindowId window, std::uint64_t page);
  void window_gone(WindowId window);

  // Every listener of the event.
  std::vector<Delivery> emit(std::string_view event, const Json& payload) const;
  // Listeners that accept events from `label` (theirs, or any); only those in
  // `window` when given.
  std::vector<Delivery> emit_to(std::string_view label, std::string_view event, const Json& payload,
                                std::optional<WindowId> window = std::nullopt) const;

  std::size_t listener_count() const;

 private:
  struct Listener {
    WindowId window;
    std::uint64_t page;
    std::string event;
    std::optional<std::string> source_label;
    std::uint64_t handler;
    std::uint64_t id;
  };
  static Delivery delivery(const Listener& l, const Json& payload);

  struct State {
    std::uint64_t next_id = 1;
    std::vector<Listener> listeners;
    // The page each window shows, as far as the bus was told; 0 when not named.
    std::map<WindowId, std::uint64_t> shown;
  };
  Guarded<State> state_;
};

}  // namespace umbra
