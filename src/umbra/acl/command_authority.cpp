/*
 * Decides whether a page may run a named command. resolve sorts the name into the channel-data
 * fetch, the application's own command or a facility call split at "|". Apart from the
 * channel-data fetch, and own commands from local pages when there is no app manifest,
 * matching_grants checks the name first against the deny table and then against the grant entries.
 * A grant entry fits when its origin kind fits the page and one of its web-view or window patterns
 * fits the calling label. mutex_ guards the tables during each lookup, and move assignment locks
 * both objects.
 */
#include "umbra/acl/command_authority.h"

#include <algorithm>
#include <utility>

namespace umbra {
namespace {

// An empty pattern list never matches.
bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const LabelPattern& p) { return p.matches(label); });
}

bool origin_matches(const OriginKind& kind, const Origin& origin) {
  // A LocalOrigin entry fits only local pages; a RemoteOrigin entry fits only remote pages whose
  // full URL matches its pattern.
  if (std::holds_alternative<LocalOrigin>(kind)) return origin.is_local();
  return !origin.is_local() && std::get<RemoteOrigin>(kind).url_pattern.matches(origin.url);
}

// Web-view and window patterns are alternatives. An entry for window "none" with web view "panel"
// still passes for a call from window "main" and web view "panel".
bool entry_matches(const CommandGrant& grant, const CallSite& site) {
  if (!origin_matches(grant.origin, site.origin)) return false;
  return any_matches(grant.webviews, site.webview_label) ||
         any_matches(grant.windows, site.window_label);
}

}  // namespace

std::string refusal_message(std::string_view command_name) {
  std::string text = "Command ";
  text.append(command_name);
  text.append(" not allowed by ACL");
  return text;
}

CommandAuthority::CommandAuthority(PermissionCatalogue catalogue, GrantTable grants,
                                   DenyTable denies, CommandScopeTable command_scopes,
                                   GlobalScopeTable global_scopes, bool has_app_manifest)
    : catalogue_(std::move(catalogue)),
      grants_(std::move(grants)),
      denies_(std::move(denies)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      has_app_manifest_(has_app_manifest) {}

// Takes no lock on other, so no check may be running on it while it is moved.
CommandAuthority::CommandAuthority(CommandAuthority&& other) noexcept
    : catalogue_(std::move(other.catalogue_)),
      grants_(std::move(other.grants_)),
      denies_(std::move(other.denies_)),
      command_scopes_(std::move(other.command_scopes_)),
      global_scopes_(std::move(other.global_scopes_)),
      has_app_manifest_(other.has_app_manifest_) {}

CommandAuthority& CommandAuthority::operator=(CommandAuthority&& other) noexcept {
  if (this != &other) {
    // scoped_lock takes both mutexes together, so two assignments running in opposite directions
    // cannot deadlock.
    std::scoped_lock lock(mutex_, other.mutex_);
    catalogue_ = std::move(other.catalogue_);
    grants_ = std::move(other.grants_);
    denies_ = std::move(other.denies_);
    command_scopes_ = std::move(other.command_scopes_);
    global_scopes_ = std::move(other.global_scopes_);
    has_app_manifest_ = other.has_app_manifest_;
  }
  return *this;
}

std::vector<CommandGrant> CommandAuthority::matching_grants(std::string_view name,
                                                            const CallSite& site) const {
  std::vector<CommandGrant> kept;
  // A deny is found by name alone and wins over any grant, e.g. "plugin:window|close" is refused
  // even though it has a matching grant.
  if (denies_.find(name) != denies_.end()) return kept;
  const auto it = grants_.find(name);
  if (it == grants_.end()) return kept;
  // Every fitting entry is kept, one per reference, so the facility sees each entry's scope key.
  for (const CommandGrant& grant : it->second)
    if (entry_matches(grant, site)) kept.push_back(grant);
  return kept;
}

Decision CommandAuthority::resolve(std::string_view name, const CallSite& site) const {
  // This is checked before anything else, so the fetch is answered for any window and any page,
  // remote ones included.
  if (name == kChannelDataCommand) return ChannelData{};

  if (!name.starts_with(kPluginPrefix)) {
    // The application's own commands: unchecked from its own pages unless it
    // declares permissions for them.
    if (site.origin.is_local() && !has_app_manifest_) return AppCommand{std::string(name)};
    std::lock_guard lock(mutex_);
    if (matching_grants(name, site).empty()) return Refused{refusal_message(name)};
    return AppCommand{std::string(name)};
  }

  // The split is at the first "|": "plugin:a|b|c" would give facility "a" and command "b|c" if it
  // were granted.
  const std::string_view rest = name.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  std::vector<CommandGrant> kept;
  {
    std::lock_guard lock(mutex_);
    kept = matching_grants(name, site);
  }
  // A granted name without "|" names no facility: refused like an unknown one.
  if (kept.empty() || bar == std::string_view::npos) return Refused{refusal_message(name)};
  return PluginCall{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1)),
                    std::move(kept)};
}

}  // namespace umbra
