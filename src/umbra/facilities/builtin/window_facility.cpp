/*
 * Provides the "window" commands as one table built when the facility is constructed. State
 * queries come from a static name-to-reader map and read one `WindowState` snapshot per call.
 * Other commands issue a `WindowOp`, inspect monitors or report the cursor. Most commands resolve
 * their window with `target_window`: the "label" argument, else the caller's window label.
 */
#include "umbra/facilities/builtin/window_facility.h"

#include <functional>
#include <map>

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation_args.h"
#include "umbra/facilities/builtin/window_json.h"

namespace umbra {
namespace {

// The window a command acts on: the one named by "label", else the caller's.
Result<WindowHandle> target_window(Invocation& call) {
  auto label = optional_string_arg(call, "label");
  if (!label) return label.error();
  auto window = call.app.get_webview_window(label->value_or(call.caller.window_label));
  if (!window) return make_error("window not found");
  return *window;
}

Result<Json> run_op(Invocation& call, WindowOp op) {
  auto window = target_window(call);
  if (!window) return window.error();
  if (auto s = window->op(op); !s) return s.error();
  return Json(nullptr);
}

using StateQuery = std::function<Json(const WindowState&)>;

// Built once and shared for the life of the program. `std::less<>` allows lookup by `string_view`.
// Each key becomes a command name.
const std::map<std::string, StateQuery, std::less<>>& state_queries() {
  static const std::map<std::string, StateQuery, std::less<>> queries = {
      {"title", [](const WindowState& s) { return Json(s.title); }},
      {"inner_size", [](const WindowState& s) { return size_json(s.inner_size); }},
      {"outer_size", [](const WindowState& s) { return size_json(s.outer_size); }},
      {"inner_position", [](const WindowState& s) { return position_json(s.inner_position); }},
      {"outer_position", [](const WindowState& s) { return position_json(s.outer_position); }},
      {"scale_factor", [](const WindowState& s) { return Json(s.scale_factor); }},
      {"is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); }},
      {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
      {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
      {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
      {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return Json(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return Json(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return Json(s.closable); }},
      {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
      {"is_enabled", [](const WindowState& s) { return Json(s.enabled); }},
      {"is_always_on_top", [](const WindowState& s) { return Json(s.always_on_top); }},
      {"theme", [](const WindowState& s) { return Json(s.dark ? "dark" : "light"); }},
  };
  return queries;
}

Result<Json> query_state(Invocation& call, const StateQuery& query) {
  auto window = target_window(call);
  if (!window) return window.error();
  // A failed state read is returned as the command's error.
  auto state = window->state();
  if (!state) return state.error();
  return query(*state);
}

std::vector<Monitor> monitors(Invocation& call) { return call.app.monitors(); }

Json monitor_or_null(const Monitor* m) { return m ? monitor_json(*m) : Json(nullptr); }

Result<Json> current_monitor(Invocation& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  auto state = window->state();
  if (!state) return state.error();
  // The monitor under the window's centre, else the one under its corner.
  PhysicalPosition centre{state->outer_position.x + state->outer_size.width / 2,
                          state->outer_position.y + state->outer_size.height / 2};
  auto all = monitors(call);
  const Monitor* m = monitor_at(all, centre);
  // If neither point lies on a monitor, the result is null.
  if (!m) m = monitor_at(all, state->outer_position);
  return monitor_or_null(m);
}

Result<Json> monitor_from_point(Invocation& call) {
  auto x = number_arg(call, "x");
  if (!x) return x.error();
  auto y = number_arg(call, "y");
  if (!y) return y.error();
  auto all = monitors(call);
  // The page's numbers are passed straight through as the query point.
  return monitor_or_null(monitor_at(all, {*x, *y}));
}

Result<Json> toggle_if_maximizable(Invocation& call) {
  // The title bar's double click: a window that may not be maximized stays as it is.
  auto window = target_window(call);
  if (!window) return window.error();
  auto state = window->state();
  if (!state) return state.error();
  // Returns null rather than an error, so the page cannot tell that nothing happened.
  if (!state->resizable || !state->maximizable) return Json(nullptr);
  if (auto s = window->op(WindowOp::ToggleMaximize); !s) return s.error();
  return Json(nullptr);
}

Command op_command(std::string_view name, WindowOp op) {
  return {name, [op](Invocation& call) { return run_op(call, op); }};
}

Json nothing(Invocation&) { return Json(nullptr); }

std::vector<Command> window_commands() {
  std::vector<Command> out;
  for (const auto& [name, query] : state_queries()) {
    // A pointer into the static map stays valid because its nodes never move and the map is never
    // destroyed early. The command stores the pointer instead of a copy of the function.
    const StateQuery* q = &query;
    out.push_back({name, [q](Invocation& call) { return query_state(call, *q); }});
  }
  std::vector<Command> rest = {
      op_command("minimize", WindowOp::Minimize),
      op_command("toggle_maximize", WindowOp::ToggleMaximize),
      {"internal_toggle_maximize", toggle_if_maximizable},
      // Closing asks: the application's window-event handlers decide what a close does.
      op_command("close", WindowOp::Close),
      op_command("start_dragging", WindowOp::StartDragging),
      {"get_all_windows",
       [](Invocation& call) -> Result<Json> {
         Json labels = Json::array();
         // Only labels are returned, unlike the webview list.
         for (auto& w : call.app.webview_windows()) labels.push_back(w.label());
         return labels;
       }},
      {"current_monitor", current_monitor},
      {"primary_monitor",
       [](Invocation& call) -> Result<Json> {
         auto all = monitors(call);
         // The first monitor reported is treated as primary; no monitors gives null.
         return monitor_or_null(all.empty() ? nullptr : &all.front());
       }},
      {"available_monitors",
       [](Invocation& call) -> Result<Json> {
         Json list = Json::array();
         for (const Monitor& m : monitors(call)) list.push_back(monitor_json(m));
         return list;
       }},
      {"monitor_from_point", monitor_from_point},
      {"cursor_position",
       [](Invocation& call) -> Result<Json> { return position_json(call.app.cursor_position()); }},
      // Mobile-only notions: no activity or scene on this platform.
      {"activity_name", nothing},
      {"scene_identifier", nothing},
  };
  // The state queries come first in the table, then these commands.
  for (Command& c : rest) out.push_back(std::move(c));
  return out;
}

class WindowFacility : public Facility {
 public:
  std::string_view name() const override { return "window"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  // The table is built when each facility is constructed.
  std::vector<Command> commands_ = window_commands();
};

}  // namespace

std::unique_ptr<Facility> make_window_facility() { return std::make_unique<WindowFacility>(); }

}  // namespace umbra
