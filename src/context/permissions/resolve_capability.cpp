/*
 * Expands a capability into grant, deny and scope tables. resolve_capability first compiles the
 * window and webview label patterns and builds one grant template per admitted origin kind: local
 * first, then each remote URL in order. It then hands each permission name to an Expander, which
 * splits full names, recurses through sets and tracks the sets still open to catch cycles. For
 * each permission reached, Expander appends one copy of every template under every command's
 * plugin name. The first failure ends resolution, and nothing built so far is returned.
 */
#include "context/permissions/resolve_capability.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "umbra/acl/command_name.h"

namespace nalvio::context {
namespace {

using umbra::Error;
using umbra::Status;

constexpr std::string_view kCorePrefix = "core:";

// Joins key and identifier with a colon: "core:window" and "allow-close" give
// "core:window:allow-close".
std::string full_name(std::string_view key, std::string_view identifier) {
  std::string name(key);
  name += ':';
  name.append(identifier);
  return name;
}

// The facility a manifest key names: "core:window" -> "window", "updater" -> "updater".
std::string_view facility_of(std::string_view key) {
  // Only a leading "core:" is removed; a bare "core" has no colon after it and stays as it is.
  if (key.starts_with(kCorePrefix)) key.remove_prefix(kCorePrefix.size());
  return key;
}

// Stops at the first text that fails to compile and returns that error; empty input gives an empty
// list, as with the main capability's webviews.
umbra::Result<std::vector<umbra::LabelPattern>> compile_all(const std::vector<std::string>& texts) {
  std::vector<umbra::LabelPattern> patterns;
  patterns.reserve(texts.size());
  for (const std::string& text : texts) {
    auto pattern = umbra::LabelPattern::compile(text);
    if (!pattern) return pattern.error();
    patterns.push_back(std::move(pattern.value()));
  }
  return patterns;
}

class Expander {
 public:
  Expander(const umbra::PermissionCatalogue& catalogue, std::vector<umbra::CommandGrant> templates)
      : catalogue_(catalogue), templates_(std::move(templates)) {}

  // Splits at the last colon, so "core:window:allow-close" gives key "core:window" and identifier
  // "allow-close". "default" alone has no colon and fails, and "core:log:default" fails because
  // "core:log" is not a key.
  Status expand_full(std::string_view name) {
    const auto colon = name.rfind(':');
    if (colon == std::string_view::npos)
      return umbra::make_error("permission \"" + std::string(name) + "\" names no manifest");
    const std::string_view key = name.substr(0, colon);
    const auto manifest = catalogue_.find(key);
    if (manifest == catalogue_.end())
      return umbra::make_error("unknown permission manifest \"" + std::string(key) + "\"");
    return expand(manifest->first, manifest->second, name.substr(colon + 1));
  }

  // Moves the tables out, so it is called once, after every permission has been expanded.
  ResolvedGrants take() { return std::move(out_); }

 private:
  // Lookup order is: "default" selects the default set if there is one, then named sets, then
  // single permissions, so a set shadows a permission with the same identifier.
  Status expand(std::string_view key, const umbra::Manifest& manifest, std::string_view id) {
    const umbra::PermissionSet* set = nullptr;
    if (id == "default" && manifest.default_set) {
      set = &*manifest.default_set;
    } else if (auto it = manifest.permission_sets.find(id); it != manifest.permission_sets.end()) {
      set = &it->second;
    }
    if (set != nullptr) return expand_set(key, manifest, *set);
    if (auto it = manifest.permissions.find(id); it != manifest.permissions.end()) {
      contribute(key, it->second);
      return umbra::ok_status();
    }
    return umbra::make_error("unknown permission \"" + full_name(key, id) + "\"");
  }

  Status expand_set(std::string_view key, const umbra::Manifest& manifest,
                    const umbra::PermissionSet& set) {
    // open_sets_ holds the sets on the current recursion path. A set found there again is a cycle,
    // as in loop:default, then loop:other, then loop:default again. The same set reached twice one
    // after the other is not a cycle and adds its entries twice.
    std::string name = full_name(key, set.identifier);
    if (std::find(open_sets_.begin(), open_sets_.end(), name) != open_sets_.end())
      return umbra::make_error("permission set \"" + name + "\" contains itself");
    open_sets_.push_back(std::move(name));
    for (const std::string& member : set.members) {
      // A member with a colon is a full name looked up anew in the catalogue, which is how core's
      // default reaches other manifests. A bare member is an identifier in the same manifest.
      Status status = member.find(':') != std::string::npos ? expand_full(member)
                                                            : expand(key, manifest, member);
      // The error is returned at once; resolve_capability then returns it and drops the expander.
      if (!status) return status;
    }
    open_sets_.pop_back();
    return umbra::ok_status();
  }

  // A scoped permission gets a new key on every reference, shared by all its allowed and denied
  // commands. Naming the same scoped permission twice gives keys 0 and 1.
  void contribute(std::string_view key, const umbra::Permission& permission) {
    std::optional<std::uint64_t> scope;
    if (permission.scope_allow || permission.scope_deny) {
      scope = next_scope_++;
      umbra::ResolvedScope resolved;
      if (permission.scope_allow) resolved.allow = *permission.scope_allow;
      if (permission.scope_deny) resolved.deny = *permission.scope_deny;
      out_.command_scopes.emplace(*scope, std::move(resolved));
    }
    const std::string_view facility = facility_of(key);
    for (const std::string& command : permission.allowed_commands)
      append(out_.grants, facility, command, scope);
    for (const std::string& command : permission.denied_commands)
      append(out_.denies, facility, command, scope);
  }

  // Builds names such as "plugin:window|minimize" from facility "window" and command "minimize".
  // operator[] creates the name even when there are no templates, which leaves an empty entry
  // list. Otherwise each call adds one copy of every template, e.g. two entries with a local and
  // one remote origin.
  void append(umbra::GrantTable& table, std::string_view facility, const std::string& command,
              std::optional<std::uint64_t> scope) {
    std::string name(umbra::kPluginPrefix);
    name.append(facility);
    name += '|';
    name += command;
    auto& entries = table[std::move(name)];
    for (const umbra::CommandGrant& grant : templates_) {
      entries.push_back(grant);
      entries.back().scope = scope;
    }
  }

  // A reference, so the catalogue must outlive the expander; resolve_capability keeps both within
  // one call.
  const umbra::PermissionCatalogue& catalogue_;
  // One entry per origin kind the capability admits.
  std::vector<umbra::CommandGrant> templates_;
  ResolvedGrants out_;
  std::vector<std::string> open_sets_;
  // Scope keys count up from 0 within one resolution.
  std::uint64_t next_scope_ = 0;
};

}  // namespace

umbra::Result<ResolvedGrants> resolve_capability(const umbra::PermissionCatalogue& catalogue,
                                                 const Capability& capability) {
  auto windows = compile_all(capability.windows);
  if (!windows) return windows.error();
  auto webviews = compile_all(capability.webviews);
  if (!webviews) return webviews.error();

  std::vector<umbra::CommandGrant> templates;
  // The local template comes first, so entries[0] is the local grant when local is set; scope is
  // filled in later by append.
  if (capability.local)
    templates.push_back({windows.value(), webviews.value(), umbra::LocalOrigin{}, std::nullopt});
  for (const std::string& url : capability.remote_urls) {
    // Remote URLs are compiled as label patterns, and a bad one fails the whole resolution.
    auto pattern = umbra::LabelPattern::compile(url);
    if (!pattern) return pattern.error();
    templates.push_back({windows.value(), webviews.value(),
                         umbra::RemoteOrigin{std::move(pattern.value())}, std::nullopt});
  }

  Expander expander(catalogue, std::move(templates));
  // Permissions expand in listed order; the first failure's error is returned.
  for (const std::string& entry : capability.permissions) {
    Status status = expander.expand_full(entry);
    if (!status) return status.error();
  }
  return expander.take();
}

}  // namespace nalvio::context
