#pragma once
// Everything an application is built from, produced once before the event
// loop exists and consumed by the build step.
#include <memory>

#include "umbra/acl/command_authority.h"
#include "umbra/assets/app_file_source.h"
#include "umbra/core/app_config.h"

namespace umbra {

struct ApplicationContext {
  AppConfig config;
  PackageInfo package_info;
  std::optional<Image> default_window_icon;
  std::shared_ptr<const CommandAuthority> authority;
  std::shared_ptr<AppFileSource> assets;
};

}  // namespace umbra
