/*
 * Hashes bytes with SHA-256 and wraps the base64 of the digest as a single-quoted 'sha256-…' text.
 */
#include "tools/embedgen/content_hash_text.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace nalvio::embedgen {

std::string sha256_content_hash_text(std::span<const std::uint8_t> plain) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(plain.data(), plain.size(), digest.data());
  // 32 digest bytes encode to 4 × 11 = 44 characters plus the NUL EVP_EncodeBlock writes. The
  // returned length excludes that NUL, giving 44 + 9 = 53 characters in all.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

}  // namespace nalvio::embedgen
