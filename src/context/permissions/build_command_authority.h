#pragma once
// The last stage of building the application context: the capability expanded
// through the catalogue, and both handed to the run-time authority.
#include "umbra/acl/command_authority.h"
#include "umbra/acl/permission_catalogue.h"
#include "umbra/core/result.h"

namespace nalvio::context {

// Expands main_capability() through `catalogue` and takes ownership of it.
// Fails only if the capability names something the catalogue lacks or a
// pattern does not compile.
umbra::Result<umbra::CommandAuthority> build_command_authority(
    umbra::PermissionCatalogue catalogue);

}  // namespace nalvio::context
