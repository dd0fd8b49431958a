/*
 * Checks Base64 text here first so each failure has a reason, then leaves the decoding to
 * libsodium's original variant.
 */
#include "umbra/facilities/updater/base64_text.h"

#include <sodium.h>

namespace umbra::updater {
namespace {

bool in_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // libsodium gives only success or failure, so find the reason first.
  std::size_t data_end = text.size();
  while (data_end > 0 && text[data_end - 1] == '=') --data_end;
  // Only trailing '=' count as padding; an '=' inside the data fails in this loop as an invalid
  // symbol.
  for (std::size_t i = 0; i < data_end; ++i) {
    if (!in_alphabet(text[i]))
      return make_error("Invalid symbol " + std::to_string(static_cast<unsigned char>(text[i])) +
                        ", offset " + std::to_string(i) + ".");
  }
  // With "QQ==" the data ends at 2: a length of 4 with two pad bytes passes, the buffer holds 3
  // bytes and out_len comes back as 1. "Q===" fails, since one data symbol cannot form a byte.
  if (text.size() % 4 != 0 || data_end % 4 == 1 || text.size() - data_end > 2)
    return make_error("Invalid input length.");
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t out_len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &out_len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return make_error("Invalid padding.");  // e.g. non-zero bits in the last symbol
  out.resize(out_len);
  return out;
}

}  // namespace umbra::updater
