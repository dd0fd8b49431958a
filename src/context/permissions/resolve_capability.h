#pragma once
// Expands a capability through the catalogue into grant and deny tables.
#include "context/permissions/capability.h"
#include "umbra/acl/command_grant.h"
#include "umbra/acl/permission_catalogue.h"
#include "umbra/core/result.h"

namespace nalvio::context {

struct ResolvedGrants {
  umbra::GrantTable grants;
  umbra::DenyTable denies;
  umbra::CommandScopeTable command_scopes;
};

// Sets expand to their members in stored order, recursively; a full name is
// split at its last colon into manifest key and identifier. Every reference
// adds its own entries: a command reached twice has two. Fails on a name the
// catalogue does not hold, a set that contains itself, or a pattern that does
// not compile.
umbra::Result<ResolvedGrants> resolve_capability(const umbra::PermissionCatalogue& catalogue,
                                                 const Capability& capability);

}  // namespace nalvio::context
