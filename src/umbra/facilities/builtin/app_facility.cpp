#include "umbra/facilities/builtin/app_facility.h"

#include <set>
#include <tuple>

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation_args.h"
#include "umbra/core/guarded.h"
#include "umbra/facilities/builtin/framework_version.h"

namespace umbra {
namespace {

class AppFacility : public Facility {
 public:
  std::string_view name() const override { return "app"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  static Result<Json> version(Invocation& call) {
    const AppConfig& config = call.app.config();
    return Json(config.version.empty() ? call.app.package_info().version.to_string()
                                       : config.version);
  }
  static Result<Json> product_name(Invocation& call) {
    const AppConfig& config = call.app.config();
    return Json(config.product_name.empty() ? call.app.package_info().name : config.product_name);
  }

  // The installer kind is the program's own knowledge (the packaging step
  // marks its executable); a program that does not tell has no such command.
  static Result<Json> bundle_type(Invocation& call) {
    const auto& kind = call.app.config().bundle_type;
    if (!kind) return make_error("Command bundle_type not found");
    return Json(*kind);
  }

  // Application-level events (such as a mobile back button) never occur on
  // the desktop; listeners are kept so that removing one behaves.
  Result<Json> listener(Invocation& call) {
    auto event = string_arg(call, "event");
    if (!event) return event.error();
    auto handler = unsigned_arg(call, "handler");
    if (!handler) return handler.error();
    auto listeners = listeners_.lock();
    if (call.command == "register_listener")
      listeners->insert({call.caller.window, *event, *handler});
    else
      listeners->erase({call.caller.window, *event, *handler});
    return Json(nullptr);
  }

  Guarded<std::set<std::tuple<WindowId, std::string, std::uint64_t>>> listeners_;
  std::vector<Command> commands_ = {
      {"version", version},
      {"name", product_name},
      {"identifier",
       [](Invocation& call) -> Result<Json> { return Json(call.app.config().identifier); }},
      {"umbra_version",
       [](Invocation&) -> Result<Json> { return Json(std::string(kFrameworkVersion)); }},
      {"supports_multiple_windows", [](Invocation&) -> Result<Json> { return Json(true); }},
      {"register_listener", [this](Invocation& call) { return listener(call); }},
      {"remove_listener", [this](Invocation& call) { return listener(call); }},
      {"bundle_type", bundle_type},
  };
};

}  // namespace

std::unique_ptr<Facility> make_app_facility() { return std::make_unique<AppFacility>(); }

}  // namespace umbra
