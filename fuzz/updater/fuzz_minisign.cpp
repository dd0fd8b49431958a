// The minisign key and signature readers with damaged texts. The input is
// a key text and a signature text separated by the first zero byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "umbra/facilities/updater/base64_text.h"
#include "umbra/facilities/updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t zero = all.find('\0');
  std::string_view key = all.substr(0, zero);
  std::string_view sig = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);
  std::span<const std::uint8_t> payload(data, size);

  auto k = umbra::updater::parse_public_key(key);
  auto s = umbra::updater::parse_signature(sig);
  if (k && s) (void)umbra::updater::verify_signature(*k, *s, payload);
  (void)umbra::updater::verify_update(key, sig, payload);
  (void)umbra::updater::decode_base64(all);
  return 0;
}
