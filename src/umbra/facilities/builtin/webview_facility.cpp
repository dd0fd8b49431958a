/*
 * Provides the "webview" commands: listing web views, reporting their geometry and toggling
 * devtools. A web view is found through `get_webview_window`, by the "label" argument or else the
 * caller's web view label, and its window's state supplies the answers.
 */
#include "umbra/facilities/builtin/webview_facility.h"

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation_args.h"
#include "umbra/facilities/builtin/window_json.h"

namespace umbra {
namespace {

Result<WindowHandle> target_webview(Invocation& call) {
  auto label = optional_string_arg(call, "label");
  if (!label) return label.error();
  // Without "label", the caller's own web view is used.
  auto window = call.app.get_webview_window(label->value_or(call.caller.webview_label));
  if (!window) return make_error("webview not found");
  return *window;
}

// The web view fills its window's client area.
Result<Json> webview_geometry(Invocation& call, bool size) {
  auto window = target_webview(call);
  if (!window) return window.error();
  auto state = window->state();
  if (!state) return state.error();
  // The size is the window's inner size, and the position is always the client-area origin (0, 0).
  if (size) return size_json(state->inner_size);
  return position_json({0, 0});
}

class WebviewFacility : public Facility {
 public:
  std::string_view name() const override { return "webview"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  std::vector<Command> commands_ = {
      {"get_all_webviews",
       [](Invocation& call) -> Result<Json> {
         Json list = Json::array();
         for (auto& w : call.app.webview_windows())
           list.push_back(Json{{"windowLabel", w.label()}, {"label", w.label()}});
         return list;
       }},
      {"webview_position", [](Invocation& call) { return webview_geometry(call, false); }},
      {"webview_size", [](Invocation& call) { return webview_geometry(call, true); }},
      {"internal_toggle_devtools",
       [](Invocation& call) -> Result<Json> {
         auto window = target_webview(call);
         if (!window) return window.error();
         // An error from the window operation is returned to the page as is.
         if (auto s = window->op(WindowOp::ToggleDevtools); !s) return s.error();
         return Json(nullptr);
       }},
  };
};

}  // namespace

std::unique_ptr<Facility> make_webview_facility() { return std::make_unique<WebviewFacility>(); }

}  // namespace umbra
