#pragma once
// The run-time authority: the permission catalogue and the resolved grants,
// and the check the command dispatcher runs before every call.
//
// Use: classify the calling page with classify_origin(), then
//   auto decision = authority.resolve(name, {window_label, webview_label, origin});
// and act on the alternative:
//   Refused     answer the page with `message`; call nothing.
//   AppCommand  the application's own command; this program has none, so the
//               dispatcher answers "Command " + name + " not found".
//   ChannelData serve the channel-data fetch; never checked.
//   PluginCall  hand the call to `facility` with the kept `grants`; a facility
//               that does not serve `command` answers "Command " + command + " not found".
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "umbra/acl/command_grant.h"
#include "umbra/acl/command_name.h"
#include "umbra/acl/page_origin.h"
#include "umbra/acl/permission_catalogue.h"

namespace umbra {

struct CallSite {
  std::string_view window_label;   // the window that holds the calling web view
  std::string_view webview_label;  // the calling web view
  Origin origin;
};

struct Refused {
  std::string message;  // "Command " + name as sent + " not allowed by ACL"
};
struct AppCommand {
  std::string name;
};
struct ChannelData {};
struct PluginCall {
  std::string facility;
  std::string command;
  std::vector<CommandGrant> grants;  // the entries that matched this call
};
using Decision = std::variant<Refused, AppCommand, ChannelData, PluginCall>;

class CommandAuthority {
 public:
  CommandAuthority(PermissionCatalogue catalogue, GrantTable grants, DenyTable denies,
                   CommandScopeTable command_scopes, GlobalScopeTable global_scopes,
                   bool has_app_manifest);
  // Movable while no check runs, so it can be built and handed over during start-up.
  CommandAuthority(CommandAuthority&& other) noexcept;
  CommandAuthority& operator=(CommandAuthority&& other) noexcept;
  CommandAuthority(const CommandAuthority&) = delete;
  CommandAuthority& operator=(const CommandAuthority&) = delete;

  // The check of one call. Safe from any thread; checks run one at a time.
  Decision resolve(std::string_view command_name, const CallSite& site) const;

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  const GrantTable& grants() const { return grants_; }
  const DenyTable& denies() const { return denies_; }
  const CommandScopeTable& command_scopes() const { return command_scopes_; }
  const GlobalScopeTable& global_scopes() const { return global_scopes_; }
  bool has_app_manifest() const { return has_app_manifest_; }

 private:
  // The grant entries this call matches; empty means no access.
  std::vector<CommandGrant> matching_grants(std::string_view name, const CallSite& site) const;

  PermissionCatalogue catalogue_;
  GrantTable grants_;
  DenyTable denies_;
  CommandScopeTable command_scopes_;
  GlobalScopeTable global_scopes_;
  bool has_app_manifest_ = false;
  mutable std::mutex mutex_;
};

// The refusal text the page receives.
std::string refusal_message(std::string_view command_name);

}  // namespace umbra
