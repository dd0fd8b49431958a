#pragma once
// The catalogue of the facilities the web application may call: for every
// command an "allow-" and a "deny-" permission, and each manifest's default set.
#include "umbra/acl/permission_catalogue.h"

namespace nalvio::context {

umbra::PermissionCatalogue build_permission_catalogue();

}  // namespace nalvio::context
