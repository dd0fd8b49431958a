/*
 * Computes BLAKE2b with a 64-byte output. It uses OpenSSL's EVP digest when a context can be made
 * and initialised, and otherwise libsodium's generic hash. The choice is made once in the
 * constructor and stored in State, so update and finish always use the same back end.
 */
#include "umbra/facilities/updater/blake2b.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace umbra::updater {

static_assert(std::tuple_size_v<Blake2b512> == crypto_generichash_BYTES_MAX);

struct Blake2b512Stream::State {
  EVP_MD_CTX* evp = nullptr;  // null: the libsodium state is used
  crypto_generichash_state sodium;
};

Blake2b512Stream::Blake2b512Stream() : state_(std::make_unique<State>()) {
  state_->evp = EVP_MD_CTX_new();
  // On failure any context that was made is freed and evp is left null, which selects libsodium,
  // with no key and the maximum output length.
  if (state_->evp && EVP_DigestInit_ex(state_->evp, EVP_blake2b512(), nullptr) == 1) return;
  EVP_MD_CTX_free(state_->evp);
  state_->evp = nullptr;
  crypto_generichash_init(&state_->sodium, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Blake2b512Stream::~Blake2b512Stream() { EVP_MD_CTX_free(state_->evp); }

void Blake2b512Stream::update(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (state_->evp)
    EVP_DigestUpdate(state_->evp, bytes.data(), bytes.size());
  else
    crypto_generichash_update(&state_->sodium, bytes.data(), bytes.size());
}

Blake2b512 Blake2b512Stream::finish() {
  Blake2b512 hash{};
  if (state_->evp) {
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->evp, hash.data(), &size);
  } else {
    crypto_generichash_final(&state_->sodium, hash.data(), hash.size());
  }
  return hash;
}

Blake2b512 blake2b512(std::span<const std::uint8_t> bytes) {
  Blake2b512Stream stream;
  stream.update(bytes);
  return stream.finish();
}

}  // namespace umbra::updater
