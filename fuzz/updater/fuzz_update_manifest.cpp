// The manifest reader with whatever an update server might answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "umbra/facilities/updater/rfc3339.h"
#include "umbra/facilities/updater/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // With no callback and exceptions off, malformed JSON gives a discarded value instead of
  // throwing, and only a parsed value reaches the manifest reader.
  umbra::Json json = umbra::Json::parse(text, nullptr, false);
  if (!json.is_discarded()) {
    auto manifest = umbra::updater::read_manifest(json);
    if (manifest) (void)manifest->version.to_string();
  }
  (void)umbra::updater::parse_version_text(text);
  (void)umbra::updater::rfc3339_problem(text);
  return 0;
}
