/*
 * Table-driven tests of the UTF-8 repair and check, and of percent-decoding. Each case pairs an
 * input with the exact bytes expected. The first test also ties is_valid_utf8 to to_valid_utf8: an
 * input is reported valid exactly when repairing it gives back the same bytes.
 */
#include "umbra/assets/utf8_text.h"

#include <gtest/gtest.h>

namespace umbra {
namespace {

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

struct TextCase {
  std::string_view input;
  std::string expected;
};

// The replacement counts show the subpart rule. A prefix that is cut short gives one replacement.
// Overlong, surrogate and out-of-range forms give one per byte. The last case keeps an embedded
// NUL, so the input is taken by its length.
TEST(Utf8Text, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
  const std::string r(kFFFD);
  const TextCase cases[] = {
      {"plain", "plain"},
      {"Versi\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x8D\x95",
       "Versi\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x8D\x95"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},      // cut short at the end
      {"\xE2\x82", r},  // one subpart, one replacement
      {"\xE2\x82x", r + "x"},
      {"\xC0\xAF", r + r},  // overlong: each byte on its own
      {"\xE0\x80\xAF", r + r + r},
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x8D", r},
      {std::string_view("\0x", 2), std::string("\0x", 2)},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.input;
    // Well-formed exactly when the repair has nothing to do.
    EXPECT_EQ(is_valid_utf8(c.input), c.expected == c.input) << c.input;
  }
}

// Broken escapes stay as they are and hex digits may be in either case. In "/%%41" the first '%'
// stays, because "%4" is not a full escape, and the scan then decodes "%41". A '+' is left alone.
TEST(Utf8Text, PercentDecodingKeepsBrokenEscapesAndRepairsBytes) {
  const std::string r(kFFFD);
  const TextCase cases[] = {
      {"/%5Fapp/env.js", "/_app/env.js"},
      {"/%5fapp", "/_app"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/a%2Fb", "/a/b"},
      {"/%", "/%"},
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
      {"/%FF", "/" + r},
      {"/%C3", "/" + r},
      {"/a+b", "/a+b"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(percent_decode_utf8(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace umbra
