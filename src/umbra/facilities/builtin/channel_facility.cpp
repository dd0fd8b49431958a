#include <limits>

#include "umbra/app/app_handle.h"
#include "umbra/app/manager.h"
#include "umbra/bridge/channel_registry.h"
#include "umbra/bridge/page_delivery.h"
#include "umbra/facilities/builtin/builtin_facilities.h"
#include "umbra/facilities/builtin/invocation_args.h"

namespace umbra {
namespace {

// The framework's own facility "__umbra": makes the channels commands take
// as arguments, and answers the page's channel-data fetches.
class ChannelFacility : public Facility {
 public:
  std::string_view name() const override { return "__umbra"; }

  Status initialize(AppHandle& app, const Json&) override {
    Manager* manager = &app.manager();
    registry_ =
        ChannelRegistry::create([manager](WindowId window, std::uint64_t page, std::string script) {
          eval_in_page(*manager, window, page, std::move(script));
        });
    std::shared_ptr<ChannelRegistry> registry = registry_;
    manager->set_channel_factory([registry](WindowId window, std::uint64_t page, const Json& arg) {
      return registry->open(window, arg, page);
    });
    manager->page_loads().observe(
        [registry](WindowId window, std::uint64_t page) { registry->page_replaced(window, page); });
    manager->add_window_observer(
        [registry](Manager&, WindowId window, const std::string&, const WindowEvent& event) {
          if (std::holds_alternative<Destroyed>(event)) registry->window_gone(window);
        });
    return ok_status();
  }

  std::optional<Result<Json>> invoke(Invocation& call) override {
    if (call.command != "fetch_channel_data" || !registry_) return std::nullopt;
    auto id = unsigned_arg(call, "id");
    if (!id) return Result<Json>(id.error());
    if (*id > std::numeric_limits<std::uint32_t>::max())
      return Result<Json>(make_error("channel not found"));
    return registry_->fetch(call.caller.window, static_cast<std::uint32_t>(*id), call.caller.page);
  }

 private:
  std::shared_ptr<ChannelRegistry> registry_;
};

}  // namespace

std::unique_ptr<Facility> make_channel_facility() { return std::make_unique<ChannelFacility>(); }

}  // namespace umbra
