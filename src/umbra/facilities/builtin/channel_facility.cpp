/*
 * Serves "__umbra", which exists only to carry channel data to pages. initialize builds one shared
 * ChannelRegistry and hands copies of it to the app: as the provider of channels for command
 * arguments, as an observer of page loads and as a watcher for window destruction. Pages then pull
 * the queued data with fetch_channel_data, keyed by their window and page. The callback the
 * registry is created with delivers scripts into a given page.
 */
#include <limits>

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation_args.h"
#include "umbra/bridge/channel_registry.h"
#include "umbra/facilities/builtin/builtin_facilities.h"

namespace umbra {
namespace {

// The framework's own facility "__umbra": makes the channels commands take
// as arguments, and answers the page's channel-data fetches.
class ChannelFacility : public Facility {
 public:
  std::string_view name() const override { return "__umbra"; }

  Status initialize(AppHandle& app, const Json&) override {
    AppHandle handle = app;
    // The handle is captured by value; inside a non-mutable lambda it is const, so each call goes
    // through a local copy.
    registry_ =
        ChannelRegistry::create([handle](WindowId window, std::uint64_t page, std::string script) {
          AppHandle app = handle;
          app.eval_in_page(window, page, std::move(script));
        });
    // Callbacks capture a shared_ptr copy rather than this, so they share ownership of the
    // registry.
    std::shared_ptr<ChannelRegistry> registry = registry_;
    app.provide_channels([registry](WindowId window, std::uint64_t page, const Json& arg) {
      return registry->open(window, arg, page);
    });
    app.observe_page_loads(
        [registry](WindowId window, std::uint64_t page) { registry->page_replaced(window, page); });
    app.observe_window_events(
        [registry](AppHandle&, WindowId window, const std::string&, const WindowEvent& event) {
          if (std::holds_alternative<Destroyed>(event)) registry->window_gone(window);
        });
    return ok_status();
  }

  std::span<const Command> commands() const override { return commands_; }

 private:
  Result<Json> fetch(Invocation& call) {
    // Until initialize has run there is no registry, and the command answers as if it did not
    // exist.
    if (!registry_) return make_error("Command fetch_channel_data not found");
    auto id = unsigned_arg(call, "id");
    if (!id) return id.error();
    // Rejected before the narrowing cast; otherwise 2^32 would wrap to 0 and could match an
    // unrelated channel.
    if (*id > std::numeric_limits<std::uint32_t>::max()) return make_error("channel not found");
    return registry_->fetch(call.caller.window, static_cast<std::uint32_t>(*id), call.caller.page);
  }

  std::shared_ptr<ChannelRegistry> registry_;
  std::vector<Command> commands_ = {
      {"fetch_channel_data", [this](Invocation& call) { return fetch(call); }},
  };
};

}  // namespace

std::unique_ptr<Facility> make_channel_facility() { return std::make_unique<ChannelFacility>(); }

}  // namespace umbra
