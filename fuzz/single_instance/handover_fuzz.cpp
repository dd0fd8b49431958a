// Feeds arbitrary frames to the hand-over parser: a 12-byte header, then the
// payload. Whatever parses must survive re-encoding unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "umbra/facilities/single_instance/handover_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace umbra;
  std::span<const std::uint8_t> in(data, size);
  std::uint64_t dw_data = kHandoverTag;
  if (in.size() >= kHandoverHeaderBytes && (in[0] & 1)) {
    dw_data = decode_handover_header(in.first<kHandoverHeaderBytes>()).dw_data;
    in = in.subspan(kHandoverHeaderBytes);
  }
  auto parsed = parse_handover(dw_data, in);
  if (!parsed || parsed->args.empty()) return 0;
  std::string again = encode_handover(parsed->cwd, parsed->args);
  auto back = parse_handover(kHandoverTag,
                             {reinterpret_cast<const std::uint8_t*>(again.data()), again.size()});
  if (!back || !(*back == *parsed)) std::abort();
  return 0;
}
