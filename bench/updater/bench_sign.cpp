// Makes a key pair and signatures of FILE in minisign's formats, for the
// download benchmark. Prints three lines of Base64 (as the updater's settings
// and a manifest hold them): the public key, the prehashed signature and the
// legacy signature.
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Sizes the buffer with sodium_base64_ENCODED_LEN, which counts the NUL that sodium_bin2base64
// writes, then pop_back drops that NUL; e.g. 3 bytes give 4 characters plus NUL, a 5-byte buffer,
// trimmed to 4.
std::string base64(const void* p, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(p), n,
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}
std::string base64(const std::string& s) { return base64(s.data(), s.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  // A file that cannot be opened reads as no bytes, and the empty data is then signed.
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  // A fresh key pair is made on every run, so the lines printed by one run do not verify against
  // the key of another.
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  // The 8-byte id follows the two-letter algorithm tag in both the key line and the signature
  // line, so the key line is 2 + 8 + 32 = 42 bytes.
  const std::string id = "benchkey";
  const std::string comment = "timestamp:0";
  // The key is encoded twice: the key line becomes Base64 inside a comment-plus-key text, and that
  // whole text is encoded again into one line.
  std::printf("%s\n",
              base64("untrusted comment: bench key\n" +
                     base64("Ed" + id + std::string(reinterpret_cast<char*>(pk), sizeof pk)) + "\n")
                  .c_str());
  // Prehashed comes first, so the printed order is key, prehashed signature, legacy signature.
  for (bool prehashed : {true, false}) {
    unsigned char sig[crypto_sign_BYTES], global[crypto_sign_BYTES];
    if (prehashed) {
      unsigned char hash[crypto_generichash_BYTES_MAX];
      // The prehashed form signs the 64-byte BLAKE2b hash of the file instead of the file itself.
      crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(sig, nullptr, hash, sizeof hash, sk);
    } else {
      crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
    }
    const std::string sig_bytes(reinterpret_cast<char*>(sig), sizeof sig);
    // The global signature covers the file signature followed by the trusted comment, so changing
    // either makes verification fail.
    const std::string signed_comment = sig_bytes + comment;
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), sk);
    // The "ED" tag marks a prehashed signature and "Ed" a legacy one; the rest of the signature
    // text has the same layout for both.
    const std::string file = "untrusted comment: bench signature\n" +
                             base64((prehashed ? "ED" : "Ed") + id + sig_bytes) +
                             "\ntrusted comment: " + comment + "\n" +
                             base64(global, sizeof global) + "\n";
    // The whole signature text is encoded once more so that it fits on one output line.
    std::printf("%s\n", base64(file).c_str());
  }
  return 0;
}
