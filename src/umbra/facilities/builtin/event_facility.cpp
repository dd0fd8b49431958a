/*
 * Provides the "event" commands, which check their arguments and forward to one shared `EventBus`.
 * The resulting deliveries are evaluated with `eval_in_page`. `initialize` wires the bus to the
 * app: a resize emits `kResizeEvent` to listeners in that window only, a destroyed window ends its
 * listeners, and each page load calls `page_replaced`. "emit" and "emit_to" share one handler and
 * differ only in whether a target is read.
 */
#include "umbra/facilities/builtin/event_facility.h"

#include <variant>

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation_args.h"
#include "umbra/facilities/builtin/event_bus.h"
#include "umbra/facilities/builtin/window_json.h"

namespace umbra {
namespace {

// An error from `string_arg` is passed on as is; only a present but invalid name gets this message
// naming the command.
Result<std::string> event_arg(const Invocation& call) {
  auto event = string_arg(call, "event");
  if (!event) return event;
  if (!valid_event_name(*event))
    return make_error(
        "invalid args `event` for command `" + call.command +
        "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return event;
}

// A target is {kind: "Any"} or {kind: ..., label: "..."}, or a label alone.
Result<std::optional<std::string>> target_label(const Invocation& call) {
  // Missing or null means no target. A string is a label, `{kind: "Any"}` means any target, and an
  // object with a string `label` gives that label. "Any" is checked first, so it wins over a label
  // in the same object.
  auto it = call.args.find("target");
  if (it == call.args.end() || it->is_null()) return std::optional<std::string>();
  if (it->is_string()) return std::optional<std::string>(it->get<std::string>());
  if (it->is_object()) {
    auto kind = it->find("kind");
    if (kind != it->end() && kind->is_string() && kind->get<std::string>() == "Any")
      return std::optional<std::string>();
    auto label = it->find("label");
    if (label != it->end() && label->is_string())
      return std::optional<std::string>(label->get<std::string>());
  }
  return invalid_arg(call, "target", "an event target");
}

void deliver(AppHandle& app, std::vector<EventBus::Delivery> deliveries) {
  for (auto& d : deliveries) app.eval_in_page(d.window, d.page, std::move(d.script));
}

class EventFacility : public Facility {
 public:
  std::string_view name() const override { return "event"; }

  Status initialize(AppHandle& app, const Json&) override {
    // The observers capture their own reference to the bus, not `this`.
    std::shared_ptr<EventBus> bus = bus_;
    app.observe_window_events(
        [bus](AppHandle& app, WindowId window, const std::string& label, const WindowEvent& event) {
          if (const auto* resized = std::get_if<Resized>(&event)) {
            // Only listeners in the resized window that accept its label receive the event.
            deliver(app, bus->emit_to(label, kResizeEvent, size_json(resized->size), window));
          } else if (std::holds_alternative<Destroyed>(event)) {
            bus->window_gone(window);
          }
        });
    app.observe_page_loads(
        [bus](WindowId window, std::uint64_t page) { bus->page_replaced(window, page); });
    return ok_status();
  }

  std::span<const Command> commands() const override { return commands_; }

 private:
  Result<Json> unlisten(Invocation& call) {
    auto event = event_arg(call);
    if (!event) return event.error();
    auto id = unsigned_arg(call, "eventId");
    if (!id) return id.error();
    // The caller's own window is used, so a page cannot remove another window's listeners.
    bus_->unlisten(call.caller.window, *event, *id);
    return Json(nullptr);
  }

  Result<Json> listen(Invocation& call) {
    auto event = event_arg(call);
    if (!event) return event.error();
    auto target = target_label(call);
    if (!target) return target.error();
    auto handler = unsigned_arg(call, "handler");
    if (!handler) return handler.error();
    // The caller's page is passed so the bus can refuse registrations from a page that has already
    // been replaced.
    auto id = bus_->listen(call.caller.window, call.caller.page, std::move(*event),
                           std::move(*target), *handler);
    if (!id) return id.error();
    return Json(*id);
  }

  Result<Json> emit(Invocation& call) {
    auto event = event_arg(call);
    if (!event) return event.error();
    auto it = call.args.find("payload");
    // A missing payload is sent as null.
    Json payload = it == call.args.end() ? Json(nullptr) : *it;
    // "emit" ignores any target argument.
    if (call.command == "emit") {
      deliver(call.app, bus_->emit(*event, payload));
      return Json(nullptr);
    }
    auto target = target_label(call);
    if (!target) return target.error();
    deliver(call.app,
            *target ? bus_->emit_to(**target, *event, payload) : bus_->emit(*event, payload));
    return Json(nullptr);
  }

  std::shared_ptr<EventBus> bus_ = std::make_shared<EventBus>();
  // The commands capture `this`, so they are valid only while the facility lives.
  std::vector<Command> commands_ = {
      {"listen", [this](Invocation& call) { return listen(call); }},
      {"unlisten", [this](Invocation& call) { return unlisten(call); }},
      {"emit", [this](Invocation& call) { return emit(call); }},
      {"emit_to", [this](Invocation& call) { return emit(call); }},
  };
};

}  // namespace

std::unique_ptr<Facility> make_event_facility() { return std::make_unique<EventFacility>(); }

}  // namespace umbra
