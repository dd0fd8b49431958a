/*
 * Tests the download helpers: the limits of Content-Length parsing, the backquoted status text,
 * and how ByteBuffer grows, keeps its contents and behaves when moved.
 */
#include "umbra/facilities/updater/update_download.h"

#include <gtest/gtest.h>

#include "umbra/facilities/updater/byte_buffer.h"

namespace umbra::updater {
namespace {

TEST(ContentLength, PlainDecimalOnly) {
  EXPECT_EQ(parse_content_length("0"), 0u);
  EXPECT_EQ(parse_content_length("1234"), 1234u);
  EXPECT_EQ(parse_content_length("+42"), 42u);
  // 2^64-1 is the largest value that still parses; the next value, ending in 616, must overflow
  // and be refused.
  EXPECT_EQ(parse_content_length("18446744073709551615"), 18446744073709551615u);
  for (const char* bad :
       {"", "+", "-1", "12a", " 12", "1 2", "0x10", "18446744073709551616", "99999999999999999999"})
    EXPECT_EQ(parse_content_length(bad), std::nullopt) << bad;
}

TEST(DownloadStatusMessage, BackquotedWithReasonPhrase) {
  EXPECT_EQ(download_status_message(404), "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(download_status_message(500),
            "`Download request failed with status: 500 Internal Server Error`");
  EXPECT_EQ(download_status_message(302), "`Download request failed with status: 302 Found`");
  // 599 has no known reason phrase, so the message stops after the number.
  EXPECT_EQ(download_status_message(599), "`Download request failed with status: 599`");
}

TEST(ByteBuffer, GrowsAndKeepsContents) {
  ByteBuffer b;
  // Ten 300 KiB appends force repeated growth, and a pattern that varies by position reveals any
  // shifted or dropped copy.
  std::vector<std::uint8_t> piece(300 * 1024);
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<std::uint8_t>(i * 7);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(b.append(piece));
  ASSERT_EQ(b.size(), piece.size() * 10);
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(std::equal(piece.begin(), piece.end(),
                           b.bytes().begin() + static_cast<long>(i * piece.size())));
  ByteBuffer moved = std::move(b);
  EXPECT_EQ(moved.size(), piece.size() * 10);
  // The moved-from buffer must report size 0.
  EXPECT_EQ(b.size(), 0u);
}

}  // namespace
}  // namespace umbra::updater
