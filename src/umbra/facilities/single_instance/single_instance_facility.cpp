/*
 * Makes the single-instance facility: initialize picks a private runtime folder, creates a guard
 * there and offers this launch's cwd and arguments, then either keeps running as the first launch
 * or exits at once after handing over; later hand-overs are posted onto the loop and passed to the
 * handler, and on_exit lets the guard go. Any failure to set up the guard is printed and otherwise
 * ignored.
 */
#include "umbra/facilities/single_instance/single_instance_facility.h"

#include <cstdio>
#include <memory>

#include "umbra/app/app_handle.h"
#include "umbra/facilities/single_instance/runtime_folder.h"
#include "umbra/facilities/single_instance/single_instance_guard.h"
#include "umbra/platform/environment.h"

namespace umbra {
namespace {

// A variable as the C library gives it: null when unset.
const char* variable(const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; }

class SingleInstanceFacility final : public Facility {
 public:
  // Held by shared_ptr so every posted hand-over shares the one handler, whatever copies of the
  // sink the guard keeps.
  explicit SingleInstanceFacility(SecondInstanceHandler handler)
      : handler_(std::make_shared<SecondInstanceHandler>(std::move(handler))) {}

  std::string_view name() const override { return "single-instance"; }

  Status initialize(AppHandle& app, const Json&) override {
    UserId uid = platform::current_user();
    auto cache_home = platform::environment_variable("XDG_CACHE_HOME");
    auto home = platform::environment_variable("HOME");
    auto runtime = platform::environment_variable("XDG_RUNTIME_DIR");
    // Without a runtime folder, one in the user's own cache: nobody else can make it first.
    auto cache = user_cache_folder(variable(cache_home), variable(home), uid);
    auto dir = user_runtime_folder(variable(runtime), uid, cache);
    // A runtime folder error leaves guard_ null, so on_exit has nothing to release.
    if (!dir) return unguarded(dir.error());

    GuardOptions options;
    options.runtime_dir = *dir;
    options.identifier = app.config().identifier;
    options.uid = uid;
    guard_ = std::make_unique<SingleInstanceGuard>(std::move(options));

    AppHandle handle = app;
    std::shared_ptr<SecondInstanceHandler> handler = handler_;
    // The sink only posts; the handler runs later from the loop with the copies of handle and
    // handler captured here.
    auto sink = [handle, handler](Handover h) mutable {
      handle.post([handle, handler, h = std::move(h)]() mutable {
        // An empty handler drops the hand-over.
        if (*handler) (*handler)(handle, std::move(h.args), std::move(h.cwd));
      });
    };
    auto role = guard_->acquire(encode_handover(platform::working_directory(), app.args()),
                                std::move(sink));
    if (!role) {
      // Reset so on_exit does not release a guard that was never acquired.
      guard_.reset();
      return unguarded(role.error());
    }
    // A later launch stops here; First falls through and the build goes on.
    if (*role == LaunchRole::HandedOver) app.exit_now(0);
    return ok_status();
  }

  void on_exit(AppHandle&) override {
    if (guard_) guard_->release();
  }

 private:
  // Without a usable guard the program still runs, as an instance of its own.
  static Status unguarded(const Error& error) {
    std::fprintf(stderr, "single-instance guard unavailable: %s\n", error.message.c_str());
    return ok_status();
  }

  std::shared_ptr<SecondInstanceHandler> handler_;
  std::unique_ptr<SingleInstanceGuard> guard_;
};

}  // namespace

std::unique_ptr<Facility> make_single_instance_facility(SecondInstanceHandler handler) {
  return std::make_unique<SingleInstanceFacility>(std::move(handler));
}

}  // namespace umbra
