#pragma once
// The catalogue of permissions: per facility, the permissions that allow or
// deny its commands and the named sets of them. Read-only once built.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "umbra/core/json.h"

namespace umbra {

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  // Platform codes the permission is limited to; absent means every platform.
  std::optional<std::vector<std::uint8_t>> platforms;

  friend bool operator==(const Permission&, const Permission&) = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Permission or set names, in the order stored. Within a facility's manifest
  // a bare identifier; a name with ":" is a full name "key:identifier".
  std::vector<std::string> members;

  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
  std::optional<Json> global_scope_schema;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Manifest key ("core:window", "updater") -> manifest, ordered by bytes.
using PermissionCatalogue = std::map<std::string, Manifest, std::less<>>;

}  // namespace umbra
