/*
 * Round-trips generated data through the build-time compressor and the runtime decoder, and checks
 * that truncated, padded and foreign inputs decode to nothing.
 */
#include "context/embedded/brotli_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/embedgen/brotli_compress.h"

namespace nalvio::context {
namespace {

// Every third byte comes from a linear congruential generator and the rest cycle through 'a' to
// 'g', so the data is neither trivially compressible nor random.
std::vector<std::uint8_t> sample(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] =
        (i % 3 == 0) ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>('a' + i % 7);
  }
  return out;
}

TEST(BrotliStream, RoundTripsAcrossManyBlocks) {
  for (std::size_t n : {0u, 1u, 4095u, 4096u, 4097u, 50000u}) {
    const auto plain = sample(n);
    const auto stream = embedgen::brotli_compress(plain, 5);
    ASSERT_TRUE(stream);
    EXPECT_EQ(brotli_decompress(*stream), plain) << n;
  }
}

TEST(BrotliStream, DamagedStreamsGiveNothing) {
  const auto plain = sample(20000);
  const auto stream = embedgen::brotli_compress(plain, 5).value();
  // The step grows with the cut as 1 + cut/16, so short prefixes are all tried and long ones are
  // sampled; cut 0 is the empty stream.
  for (std::size_t cut = 0; cut < stream.size(); cut += 1 + cut / 16) {
    EXPECT_EQ(brotli_decompress(std::span(stream).first(cut)), std::nullopt) << "cut at " << cut;
  }
  auto trailing = stream;
  trailing.push_back(0);
  EXPECT_EQ(brotli_decompress(trailing), std::nullopt);
  const std::string junk = "not a brotli stream at all";
  EXPECT_EQ(
      brotli_decompress(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size())),
      std::nullopt);
}

}  // namespace
}  // namespace nalvio::context
