// Arbitrary request URLs against the generated table: every answer must be a
// well-formed 200 (the table holds "/index.html"), never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "context/embedded/embedded_file_table.h"
#include "umbra/assets/serve_app_request.h"
#include "umbra/core/app_origin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nalvio::context::EmbeddedFileTable table =
      nalvio::context::make_embedded_file_table();
  if (size == 0) return 0;
  // First byte: 0 = the text is the whole URL, else it follows the origin.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string url =
      data[0] == 0 ? std::string(text) : std::string(umbra::kAppOrigin) + std::string(text);
  const umbra::AppResponse r = umbra::serve_app_request(table, url, umbra::kAppOrigin);
  if (r.status != 200 || r.headers.size() != 2 || r.headers[0].second != umbra::kAppOrigin)
    std::abort();
  return 0;
}
