#include "context/permissions/build_command_authority.h"

#include <utility>

#include "context/permissions/capability.h"
#include "context/permissions/resolve_capability.h"

namespace nalvio::context {

umbra::Result<umbra::CommandAuthority> build_command_authority(
    umbra::PermissionCatalogue catalogue) {
  auto resolved = resolve_capability(catalogue, main_capability());
  if (!resolved) return resolved.error();
  // The application declares no commands of its own, hence no manifest of its own.
  return umbra::CommandAuthority(std::move(catalogue), std::move(resolved->grants),
                                 std::move(resolved->denies), std::move(resolved->command_scopes),
                                 umbra::GlobalScopeTable{}, /*has_app_manifest=*/false);
}

}  // namespace nalvio::context
