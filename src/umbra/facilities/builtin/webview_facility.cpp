#include "umbra/facilities/builtin/webview_facility.h"

#include "umbra/app/app_handle.h"
#include "umbra/facilities/builtin/invocation_args.h"
#include "umbra/facilities/builtin/window_json.h"

namespace umbra {
namespace {

Result<WindowHandle> target_webview(Invocation& call) {
  auto label = optional_string_arg(call, "label");
  if (!label) return label.error();
  auto window = call.app.get_webview_window(label->value_or(call.caller.webview_label));
  if (!window) return make_error("webview not found");
  return *window;
}

class WebviewFacility : public Facility {
 public:
  std::string_view name() const override { return "webview"; }

  std::optional<Result<Json>> invoke(Invocation& call) override {
    const std::string& c = call.command;
    if (c == "get_all_webviews") {
      Json list = Json::array();
      for (auto& w : call.app.webview_windows())
        list.push_back(Json{{"windowLabel", w.label()}, {"label", w.label()}});
      return Result<Json>(std::move(list));
    }
    if (c == "webview_position" || c == "webview_size") {
      auto window = target_webview(call);
      if (!window) return Result<Json>(window.error());
      auto state = window->state();
      if (!state) return Result<Json>(state.error());
      // The web view fills its window's client area.
      if (c == "webview_size") return Result<Json>(size_json(state->inner_size));
      return Result<Json>(position_json({0, 0}));
    }
    if (c == "internal_toggle_devtools") {
      auto window = target_webview(call);
      if (!window) return Result<Json>(window.error());
      if (auto s = window->op(WindowOp::ToggleDevtools); !s) return Result<Json>(s.error());
      return Result<Json>(Json(nullptr));
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<Facility> make_webview_facility() { return std::make_unique<WebviewFacility>(); }

}  // namespace umbra
