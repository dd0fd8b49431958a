/*
 * Builds a Manager on a shared TestBackend with the given updater settings and options, adds the
 * updater facility, and lets a test call its commands by name. Every channel the manager opens
 * gets id 7 and appends what it receives to messages under mu. call wraps each command in an
 * Invocation over the one resources table, so a rid returned by one call (such as a check's) can
 * be passed to a later one. Check initialized before calling.
 */
#pragma once
// The updater facility inside a framework manager on the test backend, called
// the way the command bridge calls it, with a channel that records messages.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/facilities/updater/updater_facility.h"

namespace updater_testing {

struct FacilityHost {
  std::shared_ptr<umbra::TestBackend> backend = std::make_shared<umbra::TestBackend>();
  std::unique_ptr<umbra::Manager> manager;
  umbra::ResourceTable resources;
  umbra::Status initialized = umbra::ok_status();
  std::mutex mu;
  std::vector<umbra::Json> messages;

  FacilityHost(umbra::Json settings, umbra::UpdaterOptions options,
               std::vector<std::string> args = {"nalvio"}) {
    umbra::ApplicationContext ctx;
    ctx.config.product_name = "Nalvio";
    ctx.package_info.name = "Nalvio";
    ctx.package_info.version = *umbra::SemVer::parse("1.153.0");
    ctx.config.plugins["updater"] = std::move(settings);
    manager = std::make_unique<umbra::Manager>(std::move(ctx), umbra::borrow_backend(backend),
                                               "key", umbra::SetupFn{},
                                               std::vector<umbra::WindowEventHandler>{});
    manager->snapshot_args(std::move(args));
    // Whatever the window, request id or options, the channel is id 7, which is what tests pass as
    // "__CHANNEL__:7"; the lock guards messages against concurrent senders.
    manager->set_channel_factory([this](umbra::WindowId, std::uint64_t, const umbra::Json&) {
      return umbra::Result<umbra::Channel>(umbra::Channel(7, [this](const umbra::Json& m) {
        std::lock_guard lock(mu);
        messages.push_back(m);
      }));
    });
    initialized = manager->add_facility(umbra::make_updater_facility(std::move(options)));
  }

  umbra::Result<umbra::Json> call(const std::string& command, umbra::Json args) {
    umbra::AppHandle app(*manager);
    umbra::Invocation invocation{app, command, std::move(args), {}, resources};
    auto answer = manager->facility("updater")->invoke(invocation);
    // An empty answer from invoke, meaning the facility did not take the command, becomes the
    // error "not served".
    if (!answer) return umbra::make_error("not served");
    return *answer;
  }
};

}  // namespace updater_testing
