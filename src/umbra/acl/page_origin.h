#pragma once
// Which kind of page made a call: decided from the page's real URL (the one the
// bridge's isolated relay reports), never from anything the page says.
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "umbra/core/app_origin.h"

namespace umbra {

struct Origin {
  enum class Kind { kLocal, kRemote };
  Kind kind = Kind::kRemote;
  // The page's URL; kept for remote pages, matched against remote grants.
  std::string url;

  static Origin local() { return {Kind::kLocal, {}}; }
  static Origin remote(std::string url) { return {Kind::kRemote, std::move(url)}; }
  bool is_local() const { return kind == Kind::kLocal; }
};

// Local when the URL is the application's own origin (`own`, such as
// "nalvio://localhost") followed by nothing, "/", "?" or "#", or the same
// with one of `extra_custom_schemes` (the web view's other
// registered schemes, served on the same host). Scheme and host are compared
// exactly as written, in lower case; userinfo, a port, any other host, escapes
// or stray bytes make the page remote. Anything unparsable is remote.
Origin classify_origin(std::string_view page_url, const AppOrigin& own,
                       std::span<const std::string_view> extra_custom_schemes = {});

}  // namespace umbra
