#include <limits>

#include "umbra/app/app_handle.h"
#include "umbra/app/manager.h"
#include "umbra/bridge/channel_registry.h"
#include "umbra/facilities/builtin/builtin_facilities.h"
#include "umbra/facilities/builtin/command_args.h"

namespace umbra {
namespace {

// The framework's own facility "__umbra": makes the channels commands take
// as arguments, and answers the page's channel-data fetches.
class ChannelFacility : public Facility {
 public:
  std::string_view name() const override { return "__umbra"; }

  Status initialize(AppHandle& app, const Json&) override {
    Manager* manager = &app.manager();
    registry_ = ChannelRegistry::create([manager](WindowId window, std::string script) {
      auto label = manager->window_label(window);
      if (label) WindowHandle(*manager, window, *label).eval(std::move(script));
    });
    std::shared_ptr<ChannelRegistry> registry = registry_;
    manager->set_channel_factory(
        [registry](WindowId window, const Json& arg) { return registry->open(window, arg); });
    return ok_status();
  }

  std::optional<Result<Json>> invoke(Invocation& call) override {
    if (call.command != "fetch_channel_data" || !registry_) return std::nullopt;
    auto id = unsigned_arg(call, "id");
    if (!id) return Result<Json>(id.error());
    if (*id > std::numeric_limits<std::uint32_t>::max())
      return Result<Json>(make_error("channel not found"));
    return registry_->fetch(call.caller.window, static_cast<std::uint32_t>(*id));
  }

 private:
  std::shared_ptr<ChannelRegistry> registry_;
};

}  // namespace

std::unique_ptr<Facility> make_channel_facility() { return std::make_unique<ChannelFacility>(); }

}  // namespace umbra
