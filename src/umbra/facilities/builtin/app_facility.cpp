#include "umbra/facilities/builtin/app_facility.h"

#include <mutex>
#include <set>
#include <tuple>

#include "umbra/app/app_handle.h"
#include "umbra/facilities/builtin/command_args.h"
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
      return Result<Json>(Json(config.version.empty() ? package.version.to_string() : config.version));
    if (c == "name") return Result<Json>(Json(config.product_name.empty() ? package.name : config.product_name));
    if (c == "identifier") return Result<Json>(Json(config.identifier));
    if (c == "umbra_version") return Result<Json>(Json(std::string(kFrameworkVersion)));
    if (c == "supports_multiple_windows") return Result<Json>(Json(true));
    if (c == "register_listener" || c == "remove_listener") return listener(call);
    // "bundle_type" is answered once the updater's bundle marker is part of this library.
    return std::nullopt;
  }

 private:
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
