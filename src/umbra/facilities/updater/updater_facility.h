#pragma once
// The updater facility: "check", "download", "download_and_install" and
// "install", configured from the "updater" entry of the facility settings.
#include <memory>
#include <optional>
#include <string>

#include "umbra/app/facility.h"
#include "umbra/facilities/updater/installer_handoff.h"

namespace umbra {

struct UpdaterOptions {
  // Test seams; the release program leaves both unset. ca_file replaces the
  // system's trust store; launcher replaces the start of the installer.
  std::optional<std::string> ca_file;
  updater::Launcher launcher;
};

std::unique_ptr<Facility> make_updater_facility(UpdaterOptions options = {});

}  // namespace umbra
