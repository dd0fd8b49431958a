/*
 * Checks the hand-over payload byte for byte in both directions, the dropping of arguments that
 * would overflow the size limit, the rejection of malformed messages at and past the limit, and
 * the header's byte order.
 */
#include "umbra/facilities/single_instance/handover_message.h"

#include <gtest/gtest.h>

namespace umbra {
namespace {

// A view over the string's bytes, valid only while that string lives; every call here passes a
// string that outlives the parse.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(EncodeHandover, FormatIsDirectoryBarArgumentsNul) {
  struct Case {
    const char* name;
    std::string cwd;
    std::vector<std::string> args;
    std::string payload;
  };
  // Payloads are built with explicit lengths so that the trailing NUL is part of the string rather
  // than ending the literal.
  const Case cases[] = {
      {"program and arguments",
       "/home/ana",
       {"/usr/bin/nalvio", "--x", "y"},
       std::string("/home/ana|/usr/bin/nalvio|--x|y\0", 32)},
      {"program only", "/home/ana", {"nalvio"}, std::string("/home/ana|nalvio\0", 17)},
      {"no arguments at all", "/w", {}, std::string("/w|\0", 4)},
      {"unknown directory", "", {"nalvio"}, std::string("|nalvio\0", 8)},
      {"directory not UTF-8 is sent empty", "/w/\xff", {"nalvio"}, std::string("|nalvio\0", 8)},
      {"argument not UTF-8 is repaired", "/w", {"a\xff"}, std::string("/w|a\xEF\xBF\xBD\0", 8)},
      {"argument holding a bar", "/w", {"nalvio", "a|b"}, std::string("/w|nalvio|a|b\0", 14)},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_handover(c.cwd, c.args), c.payload) << c.name;
}

TEST(EncodeHandover, LeavesOutTrailingArgumentsThatDoNotFit) {
  // Two halves of the limit cannot both fit beside "/w|nalvio", so the parse shows the first big
  // argument kept and the second and "last" dropped.
  std::string big(kMaxHandoverBytes / 2, 'a');
  std::string payload = encode_handover("/w", {"nalvio", big, big, "last"});
  EXPECT_LE(payload.size(), kMaxHandoverBytes);
  auto parsed = parse_handover(kHandoverTag, bytes(payload));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->args, (std::vector<std::string>{"nalvio", big}));

  // A cwd of kMaxHandoverBytes bytes leaves no room for the bar and NUL, so it is sent empty and
  // the arguments still go.
  std::string huge_dir(kMaxHandoverBytes, '/');
  payload = encode_handover(huge_dir, {"nalvio"});
  EXPECT_EQ(payload, std::string("|nalvio\0", 8));
}

TEST(ParseHandover, SplitsAtEveryBarUpToTheNul) {
  struct Case {
    const char* name;
    std::string payload;
    Handover expected;
  };
  const Case cases[] = {
      {"directory and arguments",
       std::string("/home/ana|nalvio|--x\0", 21),
       {"/home/ana", {"nalvio", "--x"}}},
      {"no bar: no arguments", std::string("/w\0", 3), {"/w", {}}},
      {"trailing bar: one empty argument", std::string("/w|\0", 4), {"/w", {""}}},
      {"empty directory", std::string("|nalvio\0", 8), {"", {"nalvio"}}},
      {"nothing but the NUL", std::string("\0", 1), {"", {}}},
      {"argument with a bar arrives split", std::string("/w|a|b\0", 7), {"/w", {"a", "b"}}},
      {"empty pieces kept", std::string("/w||x|\0", 7), {"/w", {"", "x", ""}}},
      {"bytes after the NUL ignored", std::string("/w|a\0junk|b", 11), {"/w", {"a"}}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_handover(kHandoverTag, bytes(c.payload));
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

TEST(ParseHandover, DropsMalformedMessages) {
  struct Case {
    const char* name;
    std::uint64_t dw_data;
    std::string payload;
  };
  // The high-half case shows the whole 64-bit dwData is compared, not only its low 32 bits; the
  // "not UTF-8" payload holds a byte that makes it ill-formed.
  const Case cases[] = {
      {"wrong dwData", 1541, std::string("/w|a\0", 5)},
      {"dwData in the high half", kHandoverTag | (1ull << 32), std::string("/w|a\0", 5)},
      {"missing NUL", kHandoverTag, "/w|a"},
      {"empty payload", kHandoverTag, ""},
      {"oversized", kHandoverTag, std::string(kMaxHandoverBytes, 'a') + '\0'},
      {"not UTF-8", kHandoverTag, std::string("/w|\xc3\0", 5)},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_handover(c.dw_data, bytes(c.payload))) << c.name;

  // kMaxHandoverBytes bytes with the NUL is the largest accepted payload; the "oversized" case
  // above is one byte longer.
  std::string at_limit = std::string(kMaxHandoverBytes - 1, 'a');
  at_limit += '\0';
  EXPECT_TRUE(parse_handover(kHandoverTag, bytes(at_limit)));
}

TEST(HandoverHeader, LittleEndianRoundTrip) {
  // dwData fills bytes 0 to 7 and cbData bytes 8 to 11, lowest byte first in each.
  auto head = encode_handover_header({kHandoverTag, 0x01020304});
  EXPECT_EQ(head,
            (std::array<std::uint8_t, 12>{0x06, 0x06, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));
  HandoverHeader back = decode_handover_header(head);
  EXPECT_EQ(back.dw_data, kHandoverTag);
  EXPECT_EQ(back.cb_data, 0x01020304u);
}

}  // namespace
}  // namespace umbra
