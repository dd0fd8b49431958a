#pragma once
// Detached minisign signatures (Ed25519): the legacy form over the file and
// the prehashed form over its BLAKE2b-512 hash.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "umbra/core/result.h"
#include "umbra/facilities/updater/blake2b.h"

namespace umbra::updater {

inline constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr const char* kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* kKeyMismatch =
    "The signature was created with a different key than the one provided";
inline constexpr const char* kVerificationFailed = "The signature verification failed";

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"; false for the legacy "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public key file: comment line, key line.
Result<MinisignPublicKey> parse_public_key(std::string_view text);
// The text of a signature file: comment, signature, trusted comment, global signature.
Result<MinisignSignature> parse_signature(std::string_view text);

// data_hash, when given, is data's BLAKE2b-512 hash, already computed (while
// the bytes arrived); a prehashed signature then needs no pass over data.
Status verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig,
                        std::span<const std::uint8_t> data, const Blake2b512* data_hash = nullptr);

// The whole road from the configured key text and the manifest's signature
// text (both Base64 of the file contents) to a verdict on data.
Status verify_update(std::string_view pubkey_base64, std::string_view signature_base64,
                     std::span<const std::uint8_t> data, const Blake2b512* data_hash = nullptr);

// Whether the signature text reads as a prehashed signature, so that hashing
// the data as it arrives will serve its verification. False for the legacy
// form and for text that is no signature (whose verification then fails).
bool is_prehashed_signature(std::string_view signature_base64);

}  // namespace umbra::updater
