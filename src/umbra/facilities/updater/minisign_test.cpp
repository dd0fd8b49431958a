/*
 * Tests minisign verification end to end with keys and signatures made on the fly by libsodium.
 * Each key and signature file is laid out line by line and then Base64-encoded as a whole, because
 * verify_update takes that outer encoding. The tests check that legacy and prehashed signatures
 * both verify, and that changing the data or the trusted comment fails. They also check that key
 * ids are compared first and that each kind of malformed input gives its own error message.
 */
#include "umbra/facilities/updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "umbra/facilities/updater/base64_text.h"

namespace umbra::updater {
namespace {

std::string b64(std::string_view raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_ORIGINAL);
  // libsodium's encoded length counts a terminating NUL, and this resize drops it.
  out.resize(out.size() - 1);
  return out;
}

// A key pair and signatures in minisign's file formats, made with libsodium.
struct Signer {
  // crypto_sign_keypair fills a new Ed25519 pair for each Signer, so two Signers never share keys.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Written as the key id into both files. Changing it on one Signer produces a key-id mismatch.
  std::string id = "12345678";

  Signer() { crypto_sign_keypair(pk, sk); }

  std::string public_key_file() const {
    return "untrusted comment: minisign public key\n" +
           b64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), 32)) + "\n";
  }

  std::string signature_file(std::string_view data, bool prehashed,
                             std::string comment = "timestamp:1") const {
    unsigned char sig[64];
    // A prehashed signature signs the unkeyed 64-byte BLAKE2b hash from crypto_generichash; a
    // legacy one signs the data itself.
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
    // The global signature covers the signature bytes followed by the trusted comment, so editing
    // the comment breaks it.
    std::string global_msg = sig_bytes + comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk);
    // Four lines: untrusted comment, tag plus id plus signature, trusted comment, global
    // signature.
    return "untrusted comment: signature\n" + b64((prehashed ? "ED" : "Ed") + id + sig_bytes) +
           "\ntrusted comment: " + comment + "\n" +
           b64(std::string(reinterpret_cast<const char*>(global), 64)) + "\n";
  }
};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Minisign, AcceptsBothAlgorithmsAndRefusesTampering) {
  // libsodium is initialised before any keys are generated.
  ASSERT_GE(sodium_init(), 0);
  Signer signer;
  const std::string data = "installer bytes";
  for (bool prehashed : {false, true}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "legacy");
    const std::string key = b64(signer.public_key_file());
    EXPECT_TRUE(verify_update(key, b64(signer.signature_file(data, prehashed)), bytes_of(data)));
    auto tampered = verify_update(key, b64(signer.signature_file(data, prehashed)),
                                  bytes_of("installer bytez"));
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error().message, kVerificationFailed);

    std::string sig = signer.signature_file(data, prehashed, "timestamp:1");
    // Replacing the comment after signing keeps the data signature valid, so only the global
    // signature check can catch it.
    sig.replace(sig.find("timestamp:1"), 11, "timestamp:2");
    auto comment = verify_update(key, b64(sig), bytes_of(data));
    ASSERT_FALSE(comment);
    EXPECT_EQ(comment.error().message, kVerificationFailed);
  }
}

TEST(Minisign, ComparesKeyIdsBeforeVerifying) {
  Signer a, b;
  // b's signature also comes from a different key. Getting kKeyMismatch rather than
  // kVerificationFailed shows the ids are compared first.
  b.id = "87654321";
  auto r = verify_update(b64(a.public_key_file()), b64(b.signature_file("x", true)), bytes_of("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kKeyMismatch);
}

TEST(Minisign, MalformedDataErrors) {
  Signer s;
  const std::string good = s.signature_file("x", true);
  std::string other_algorithm = "untrusted comment: c\n" + b64("Xy" + s.id + std::string(64, 'a')) +
                                "\ntrusted comment: t\n" + b64(std::string(64, 'g')) + "\n";
  struct Case {
    const char* name;
    std::string signature_file;
    std::string expected;
  } cases[] = {
      {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1), kInvalidEncoding},
      {"no trusted comment prefix",
       [&] {
         std::string t = good;
         t.replace(t.find("trusted comment: "), 8, "trusted:");
         return t;
       }(),
       kInvalidEncoding},
      {"short signature line",
       "untrusted comment: c\n" + b64("ED12345678") + "\ntrusted comment: t\n" +
           b64(std::string(64, 'g')) + "\n",
       kInvalidEncoding},
      {"signature line not base64",
       "untrusted comment: c\n!!!!\ntrusted comment: t\n" + b64(std::string(64, 'g')),
       kInvalidEncoding},
      {"unknown algorithm", other_algorithm, kUnsupportedAlgorithm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The public key is well formed in every case, so each error must come from the signature
    // text.
    auto r = verify_update(b64(s.public_key_file()), b64(c.signature_file), bytes_of("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.expected);
  }
}

TEST(Minisign, Base64AndTextErrors) {
  Signer s;
  const std::string key = b64(s.public_key_file());
  auto not_base64 = verify_update(key, "abc$", bytes_of("x"));
  ASSERT_FALSE(not_base64);
  // The message names the offending symbol and its offset 3, where the $ sits.
  EXPECT_EQ(not_base64.error().message, "Invalid symbol 36, offset 3.");

  // Five characters cannot form whole four-character Base64 groups.
  auto bad_length = verify_update(key, "abcde", bytes_of("x"));
  ASSERT_FALSE(bad_length);
  EXPECT_EQ(bad_length.error().message, "Invalid input length.");

  // This is valid Base64, but \xff cannot occur in UTF-8. The message quotes the submitted text
  // back.
  const std::string not_text = b64("\xff\xfe");
  auto r = verify_update(key, not_text, bytes_of("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "The signature " + not_text +
                " could not be decoded, please check if it is a valid base64 string. The "
                "signature must be the contents of the `.sig` file generated by the packaging "
                "step, as a string.");

  auto bad_key =
      verify_update(b64("untrusted comment: k\n" + b64("ED12345678" + std::string(32, 'k'))),
                    b64(s.signature_file("x", true)), bytes_of("x"));
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().message, kUnsupportedAlgorithm);
}

TEST(Base64, DecodesPaddedText) {
  EXPECT_EQ(*decode_base64("aGk="), "hi");
  EXPECT_EQ(*decode_base64(""), "");
  // Unpadded input and a group with three padding characters are both refused, while an empty
  // string decodes to an empty string.
  EXPECT_FALSE(decode_base64("aGk"));
  EXPECT_FALSE(decode_base64("a==="));
}

}  // namespace
}  // namespace umbra::updater
