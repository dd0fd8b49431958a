#include "umbra/acl/page_origin.h"

#include <algorithm>

namespace umbra {
namespace {

// Only bytes a normalised URL can hold; whitespace, controls and non-ASCII mean
// the text did not come from the web view's own serialiser.
bool is_url_byte(unsigned char c) { return c > 0x20 && c < 0x7f; }

bool is_local_url(std::string_view url, const AppOrigin& own,
                  std::span<const std::string_view> extra) {
  if (!std::all_of(url.begin(), url.end(),
                   [](char c) { return is_url_byte(static_cast<unsigned char>(c)); }))
    return false;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  const bool known =
      scheme == own.scheme || std::find(extra.begin(), extra.end(), scheme) != extra.end();
  if (!known || scheme.empty()) return false;

  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  // The authority ends at the first "/", "?" or "#"; "\" is no separator here,
  // so "nalvio://localhost\evil" keeps it inside the authority and fails below.
  const auto end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  return authority == own.host;
}

}  // namespace

Origin classify_origin(std::string_view page_url, const AppOrigin& own,
                       std::span<const std::string_view> extra) {
  if (is_local_url(page_url, own, extra)) return Origin::local();
  return Origin::remote(std::string(page_url));
}

}  // namespace umbra
