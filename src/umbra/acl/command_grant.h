#pragma once
// The resolved grants: which command may be called from which window, web view
// and kind of page. Built once from the capability; never written afterwards.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "umbra/acl/label_pattern.h"
#include "umbra/core/json.h"

namespace umbra {

// Pages of the application's own origin (or of another custom scheme of the web view).
struct LocalOrigin {
  friend bool operator==(const LocalOrigin&, const LocalOrigin&) = default;
};
// Remote pages whose full URL matches the pattern (same wildcards as labels).
struct RemoteOrigin {
  LabelPattern url_pattern;
  friend bool operator==(const RemoteOrigin&, const RemoteOrigin&) = default;
};
using OriginKind = std::variant<LocalOrigin, RemoteOrigin>;

struct CommandGrant {
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  OriginKind origin;
  // Key into the command-scope table.
  std::optional<std::uint64_t> scope;

  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

// Command name -> entries, ordered by the bytes of the name. One entry per
// reference through which the capability reached the command; never merged.
using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
// Same shape: commands refused outright, whatever the grants say.
using DenyTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Scope values a permission allows and denies; a command reads them from its entries.
struct ResolvedScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
  friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};
using CommandScopeTable = std::map<std::uint64_t, ResolvedScope>;
// Facility name -> scope that applies to all its commands.
using GlobalScopeTable = std::map<std::string, ResolvedScope, std::less<>>;

}  // namespace umbra
