#pragma once
// The catalogue of the facilities the web application may call: for every
// command an "allow-" and a "deny-" permission, and each manifest's default set.
#include <string_view>

#include "umbra/acl/permission_catalogue.h"

namespace nalvio::context {

// The app facility's command that reports the framework's own version.
inline constexpr std::string_view kFrameworkVersionCommand = "umbra_version";

umbra::PermissionCatalogue build_permission_catalogue();

}  // namespace nalvio::context
