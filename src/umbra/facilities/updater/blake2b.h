#pragma once
// BLAKE2b-512, the hash that a prehashed minisign signature signs, over a
// whole buffer or over bytes that arrive piece by piece.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace umbra::updater {

using Blake2b512 = std::array<std::uint8_t, 64>;

// OpenSSL's BLAKE2b runs about twice as fast as libsodium's here, which lets
// the hash keep up with a fast download; libsodium's serves where OpenSSL's
// is not available (a FIPS-only configuration). The hash is the same.
class Blake2b512Stream {
 public:
  Blake2b512Stream();
  Blake2b512Stream(const Blake2b512Stream&) = delete;
  Blake2b512Stream& operator=(const Blake2b512Stream&) = delete;
  ~Blake2b512Stream();

  void update(std::span<const std::uint8_t> bytes);
  // Once, after the last update.
  Blake2b512 finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Blake2b512 blake2b512(std::span<const std::uint8_t> bytes);

}  // namespace umbra::updater
