// classify_origin over arbitrary page URLs: never crashes, and calls a page
// local only when it really is the application's own origin.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "umbra/acl/page_origin.h"
#include "umbra/core/app_origin.h"

namespace {
const umbra::AppOrigin kOwn{"nalvio", "localhost"};
const std::string kOwnText = kOwn.serialized();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const umbra::Origin origin = umbra::classify_origin(url, kOwn);
  if (origin.is_local()) {
    const std::string_view origin_text = kOwnText;
    if (!url.starts_with(origin_text)) std::abort();
    const std::string_view rest = url.substr(origin_text.size());
    if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') std::abort();
    for (char c : url)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
        std::abort();
  } else if (origin.url != url) {
    std::abort();
  }
  return 0;
}
