/*
 * Inline signing helpers for the updater's tests. It provides Base64 encoding, a libsodium key
 * pair that writes minisign-style public key and signature files, and a byte view of a string.
 * Everything is inline, so any number of test files can include this header without duplicate
 * definitions.
 */
#pragma once
// Key pairs and signatures in minisign's file formats, made with libsodium,
// for the updater's unit tests.
#include <sodium.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace umbra::updater::test_signing {

// Encodes with the standard alphabet and padding.
inline std::string b64(std::string_view raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_ORIGINAL);
  // libsodium counts a trailing NUL in the encoded length, and this resize drops it.
  out.resize(out.size() - 1);
  return out;
}

// A key pair and signatures in minisign's file formats, made with libsodium.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Written as the key id into both files. Setting a different id on one Signer yields a key-id
  // mismatch.
  std::string id = "12345678";

  // Every Signer gets a new Ed25519 pair, so signatures from two Signers never verify with each
  // other's key.
  Signer() { crypto_sign_keypair(pk, sk); }

  std::string public_key_file() const {
    return "untrusted comment: minisign public key\n" +
           b64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), 32)) + "\n";
  }

  std::string signature_file(std::string_view data, bool prehashed,
                             std::string comment = "timestamp:1") const {
    unsigned char sig[64];
    // A prehashed signature signs the 64-byte unkeyed BLAKE2b hash, and a legacy one signs the raw
    // data. The tag written below, ED or Ed, tells which.
    if (prehashed) {
      unsigned char hash[64];
      crypto_generichash(hash, 64, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      crypto_sign_detached(sig, nullptr, hash, 64, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), sk);
    }
    std::string sig_bytes(reinterpret_cast<const char*>(sig), 64);
    // The global signature covers the signature bytes plus the trusted comment, which binds the
    // comment to the signature.
    std::string global_msg = sig_bytes + comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk);
    return "untrusted comment: signature\n" + b64((prehashed ? "ED" : "Ed") + id + sig_bytes) +
           "\ntrusted comment: " + comment + "\n" +
           b64(std::string(reinterpret_cast<const char*>(global), 64)) + "\n";
  }
};

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  // The view points into s, so it must not outlive the string.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace umbra::updater::test_signing
