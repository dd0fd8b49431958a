#include "umbra/facilities/builtin/window_facility.h"

#include <functional>
#include <map>

#include "umbra/app/app_handle.h"
#include "umbra/app/manager.h"
#include "umbra/facilities/builtin/invocation_args.h"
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
  auto state = window->state();
  if (!state) return state.error();
  return query(*state);
}

std::vector<Monitor> monitors(Invocation& call) {
  std::vector<Monitor> out;
  call.app.run_on_main([&] { out = call.app.manager().backend().monitors(); });
  return out;
}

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
  if (!m) m = monitor_at(all, state->outer_position);
  return monitor_or_null(m);
}

Result<Json> monitor_from_point(Invocation& call) {
  auto x = number_arg(call, "x");
  if (!x) return x.error();
  auto y = number_arg(call, "y");
  if (!y) return y.error();
  auto all = monitors(call);
  return monitor_or_null(monitor_at(all, {*x, *y}));
}

Result<Json> toggle_if_maximizable(Invocation& call) {
  // The title bar's double click: a window that may not be maximized stays as it is.
  auto window = target_window(call);
  if (!window) return window.error();
  auto state = window->state();
  if (!state) return state.error();
  if (!state->resizable || !state->maximizable) return Json(nullptr);
  if (auto s = window->op(WindowOp::ToggleMaximize); !s) return s.error();
  return Json(nullptr);
}

class WindowFacility : public Facility {
 public:
  std::string_view name() const override { return "window"; }

  std::optional<Result<Json>> invoke(Invocation& call) override {
    const std::string& c = call.command;
    if (auto q = state_queries().find(c); q != state_queries().end())
      return query_state(call, q->second);
    if (c == "minimize") return run_op(call, WindowOp::Minimize);
    if (c == "toggle_maximize") return run_op(call, WindowOp::ToggleMaximize);
    if (c == "internal_toggle_maximize") return toggle_if_maximizable(call);
    // Closing asks: the application's window-event handlers decide what a close does.
    if (c == "close") return run_op(call, WindowOp::Close);
    if (c == "start_dragging") return run_op(call, WindowOp::StartDragging);
    if (c == "get_all_windows") {
      Json labels = Json::array();
      for (auto& w : call.app.webview_windows()) labels.push_back(w.label());
      return Result<Json>(std::move(labels));
    }
    if (c == "current_monitor") return current_monitor(call);
    if (c == "primary_monitor") {
      auto all = monitors(call);
      return Result<Json>(monitor_or_null(all.empty() ? nullptr : &all.front()));
    }
    if (c == "available_monitors") {
      Json list = Json::array();
      for (const Monitor& m : monitors(call)) list.push_back(monitor_json(m));
      return Result<Json>(std::move(list));
    }
    if (c == "monitor_from_point") return monitor_from_point(call);
    if (c == "cursor_position") {
      PhysicalPosition p;
      call.app.run_on_main([&] { p = call.app.manager().backend().cursor_position(); });
      return Result<Json>(position_json(p));
    }
    // Mobile-only notions: no activity or scene on this platform.
    if (c == "activity_name" || c == "scene_identifier") return Result<Json>(Json(nullptr));
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Facility> make_window_facility() { return std::make_unique<WindowFacility>(); }

}  // namespace umbra
