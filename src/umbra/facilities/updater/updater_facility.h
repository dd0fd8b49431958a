#pragma once
// The updater facility: "check", "download", "download_and_install" and
// "install", configured from the "updater" entry of the facility settings.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "umbra/app/facility.h"
#include "umbra/facilities/updater/installer_handoff.h"

namespace umbra {

struct UpdaterOptions {
  // Test seams; the release program leaves them unset. ca_file replaces the
  // system's trust store; launcher replaces the start of the installer;
  // stall_limit replaces how long a silent peer is waited for.
  std::optional<std::string> ca_file;
  updater::Launcher launcher;
  std::optional<std::chrono::seconds> stall_limit;
};

std::unique_ptr<Facility> make_updater_facility(UpdaterOptions options = {});

}  // namespace umbra
