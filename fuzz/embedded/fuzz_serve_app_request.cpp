// Arbitrary request URLs against the generated table: every answer must be a
// well-formed 200 (the table holds "/index.html"), never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "context/config/nalvio_config.h"
#include "context/embedded/embedded_file_table.h"
#include "umbra/assets/serve_app_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nalvio::context::EmbeddedFileTable table =
      nalvio::context::make_embedded_file_table();
  static const std::string origin = nalvio::context::app_origin().serialized();
  if (size == 0) return 0;
  // First byte: 0 = the text is the whole URL, else it follows the origin.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string url = data[0] == 0 ? std::string(text) : origin + std::string(text);
  const umbra::AppResponse r = umbra::serve_app_request(table, url, origin);
  if (r.status != 200 || r.headers.size() != 2 || r.headers[0].second != origin) std::abort();
  return 0;
}
