#include "umbra/facilities/builtin/app_facility.h"

#include <mutex>
#include <set>
#include <tuple>

#include "umbra/app/app_handle.h"
#include "umbra/app/manager.h"
#include "umbra/facilities/builtin/invocation_args.h"
#include "umbra/facilities/builtin/framework_version.h"

namespace umbra {
namespace {

class AppFacility : public Facility {
 public:
  std::string_view name() const override { return "app"; }

  std::optional<Result<Json>> invoke(Invocation& call) override {
    const std::string& c = call.command;
    const AppConfig& config = call.app.config();
    const PackageInfo& package = call.app.package_info();
    if (c == "version")
      return Result<Json>(
          Json(config.version.empty() ? package.version.to_string() : config.version));
    if (c == "name")
      return Result<Json>(Json(config.product_name.empty() ? package.name : config.product_name));
    if (c == "identifier") return Result<Json>(Json(config.identifier));
    if (c == "umbra_version") return Result<Json>(Json(std::string(kFrameworkVersion)));
    if (c == "supports_multiple_windows") return Result<Json>(Json(true));
    if (c == "register_listener" || c == "remove_listener") return listener(call);
    if (c == "bundle_type") return bundle_type(call);
    return std::nullopt;
  }

 private:
  // The installer kind is the updater's knowledge (the packaging step marks
  // its library); it is asked natively, not through the page's grants. No
  // updater, or one that does not tell, leaves the command unanswered.
  static std::optional<Result<Json>> bundle_type(Invocation& call) {
    Facility* updater = call.app.manager().facility("updater");
    if (!updater) return std::nullopt;
    Invocation inner{call.app, "bundle_type", Json::object(), call.caller, call.resources};
    return updater->invoke(inner);
  }

  // Application-level events (such as a mobile back button) never occur on
  // the desktop; listeners are kept so that removing one behaves.
  Result<Json> listener(Invocation& call) {
    auto event = string_arg(call, "event");
    if (!event) return event.error();
    std::lock_guard lock(mu_);
    if (call.command == "register_listener") {
      auto handler = unsigned_arg(call, "handler");
      if (!handler) return handler.error();
      listeners_.insert({call.caller.window, *event, *handler});
      return Json(nullptr);
    }
    auto handler = unsigned_arg(call, "handler");
    if (!handler) return handler.error();
    listeners_.erase({call.caller.window, *event, *handler});
    return Json(nullptr);
  }

  std::mutex mu_;
  std::set<std::tuple<WindowId, std::string, std::uint64_t>> listeners_;
};

}  // namespace

std::unique_ptr<Facility> make_app_facility() { return std::make_unique<AppFacility>(); }

}  // namespace umbra
