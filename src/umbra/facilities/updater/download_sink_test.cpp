#include "umbra/facilities/updater/download_sink.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "umbra/facilities/updater/minisign.h"
#include "umbra/facilities/updater/minisign_test_signer.h"

namespace umbra::updater {
namespace {

using namespace test_signing;

enum class Room { Grows, Announced, Space };

// Feeds data to a sink in pieces of the given size, as a transfer would.
ReceivedBytes receive(const std::string& data, std::size_t piece, bool hash,
                      Room room = Room::Grows) {
  DownloadSink sink(hash);
  if (room == Room::Announced) {
    EXPECT_TRUE(sink.reserve(data.size()));
  }
  if (room == Room::Space) {
    // Less space than the data: the buffer still grows past it.
    EXPECT_TRUE(sink.reserve_space(data.size() / 3));
  }
  auto bytes = bytes_of(data);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    EXPECT_TRUE(sink.append(bytes.subspan(at, std::min(piece, bytes.size() - at))));
  return sink.finish();
}

std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return s;
}

TEST(DownloadSink, KeepsTheBytesAndHashesThemAsTheyArrive) {
  ASSERT_GE(sodium_init(), 0);
  // Larger than the helpers' steps, in pieces that do not divide them; with
  // and without a reservation (without one the buffer moves as it grows).
  const std::string data = pattern(9 * 1024 * 1024 + 333);
  Blake2b512 whole{};
  crypto_generichash(whole.data(), whole.size(), bytes_of(data).data(), data.size(), nullptr, 0);
  for (auto [room, name] :
       {std::pair{Room::Grows, "growing"}, std::pair{Room::Announced, "announced"},
        std::pair{Room::Space, "address space"}}) {
    SCOPED_TRACE(name);
    ReceivedBytes got = receive(data, 16 * 1024 + 7, true, room);
    ASSERT_EQ(got.bytes.size(), data.size());
    EXPECT_TRUE(
        std::equal(data.begin(), data.end(), got.bytes.bytes().begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    ASSERT_TRUE(got.hash);
    EXPECT_EQ(*got.hash, whole);
  }
  EXPECT_FALSE(receive(data, 1 << 20, false).hash);

  ReceivedBytes empty = receive("", 1, true);
  EXPECT_EQ(empty.bytes.size(), 0u);
  Blake2b512 nothing{};
  crypto_generichash(nothing.data(), nothing.size(), nullptr, 0, nullptr, 0);
  EXPECT_EQ(empty.hash, nothing);
}

TEST(DownloadSink, AbandonedMidwayEndsItsHelper) {
  const std::string data = pattern(3 * 1024 * 1024);
  DownloadSink sink(true);
  ASSERT_TRUE(sink.reserve(64 * 1024 * 1024));
  ASSERT_TRUE(sink.append(bytes_of(data)));
  // The destructor joins the helper; a hang here is the fault.
}

// The hash made while the bytes arrive gives the verdict, and the message,
// that a pass over the whole buffer gives.
TEST(DownloadSink, OverlappedVerificationMatchesTheWholeBuffer) {
  ASSERT_GE(sodium_init(), 0);
  Signer signer;
  const std::string signed_data = pattern(5 * 1024 * 1024 + 11);
  std::string tampered = signed_data;
  tampered[3 * 1024 * 1024 + 5] ^= 0x01;
  struct Case {
    const char* name;
    std::string received;
    bool prehashed;
    bool verified;
  } cases[] = {
      {"good", signed_data, true, true},
      {"tampered byte", tampered, true, false},
      {"truncated", signed_data.substr(0, signed_data.size() - 1), true, false},
      {"legacy, good", signed_data, false, true},
      {"legacy, tampered byte", tampered, false, false},
  };
  const std::string key = b64(signer.public_key_file());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sig = b64(signer.signature_file(signed_data, c.prehashed));
    ASSERT_EQ(is_prehashed_signature(sig), c.prehashed);
    ReceivedBytes got = receive(c.received, 64 * 1024, is_prehashed_signature(sig));
    ASSERT_EQ(got.hash.has_value(), c.prehashed);
    Status overlapped = verify_update(key, sig, got.bytes.bytes(), got.hash ? &*got.hash : nullptr);
    Status whole = verify_update(key, sig, got.bytes.bytes());
    EXPECT_EQ(static_cast<bool>(overlapped), c.verified);
    EXPECT_EQ(static_cast<bool>(whole), c.verified);
    if (!c.verified) {
      ASSERT_FALSE(overlapped);
      ASSERT_FALSE(whole);
      EXPECT_EQ(overlapped.error().message, kVerificationFailed);
      EXPECT_EQ(whole.error().message, kVerificationFailed);
    }
  }
  for (const char* not_a_signature : {"", "%%%%", "aGk="})
    EXPECT_FALSE(is_prehashed_signature(not_a_signature)) << not_a_signature;
}

}  // namespace
}  // namespace umbra::updater
