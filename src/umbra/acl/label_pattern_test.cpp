/*
 * Tests LabelPattern::compile and matches. A parameterised table pairs each pattern and label with
 * the expected result, covering plain whole-label comparison, "*" back-tracking, "?" and sets over
 * UTF-8 characters, escapes and stray bytes. Further tests check that malformed patterns fail with
 * the stated message and that patterns keep their source text and compare equal by it.
 */
#include "umbra/acl/label_pattern.h"

#include <gtest/gtest.h>

#include <ostream>

namespace umbra {
namespace {

struct MatchCase {
  const char* pattern;
  const char* label;
  bool matches;
  // gtest shows each case as the quoted pattern against the quoted label.
  friend void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << '"' << c.pattern << "\" vs \"" << c.label << '"';
  }
};

class LabelPatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(LabelPatternMatch, MatchesWholeLabel) {
  const MatchCase& c = GetParam();
  auto pattern = LabelPattern::compile(c.pattern);
  // Every table pattern is meant to compile; a failure stops the case and prints the error
  // message.
  ASSERT_TRUE(pattern) << pattern.error().message;
  EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPatternMatch,
    testing::Values(
        // Plain text: the whole label, byte for byte.
        MatchCase{"main", "main", true}, MatchCase{"main", "Main", false},
        MatchCase{"main", "main2", false}, MatchCase{"main", "mai", false},
        MatchCase{"main", "", false}, MatchCase{"", "", true}, MatchCase{"", "x", false},
        // "*" spans any run, the empty one too, and needs back-tracking.
        MatchCase{"*", "", true}, MatchCase{"*", "anything", true},
        MatchCase{"main-*", "main-2", true}, MatchCase{"main-*", "main-", true},
        MatchCase{"main-*", "main", false}, MatchCase{"*-x", "a-b-x", true},
        MatchCase{"a*b*c", "aXbYbZc", true}, MatchCase{"a*b*c", "aXbYbZ", false},
        MatchCase{"a**b", "ab", true}, MatchCase{"*a", "bab", false}, MatchCase{"*ab", "aab", true},
        // "?" is exactly one byte.
        MatchCase{"w?", "w1", true}, MatchCase{"w?", "w", false}, MatchCase{"w?", "w12", false},
        // Sets, ranges, negation, literal "]" and "-".
        MatchCase{"w[0-9]", "w7", true}, MatchCase{"w[0-9]", "wa", false},
        MatchCase{"w[!0-9]", "wa", true}, MatchCase{"w[^0-9]", "w7", false},
        MatchCase{"[]a]", "]", true}, MatchCase{"[a-]", "-", true}, MatchCase{"[!]]", "]", false},
        MatchCase{"[ab]*", "bz", true},
        // Escapes make wildcard characters literal.
        MatchCase{"a\\*", "a*", true}, MatchCase{"a\\*", "ab", false},
        MatchCase{"[\\]]", "]", true},
        // Characters, not bytes: "é" is one character of two bytes, "日" one of three.
        MatchCase{"?", "\u00e9", true}, MatchCase{"??", "\u00e9", false},
        MatchCase{"v?", "v\u65e5", true}, MatchCase{"???", "\u65e5\u672c", false},
        MatchCase{"*\u00e9", "caf\u00e9", true}, MatchCase{"caf?", "caf\u00e9", true},
        MatchCase{"[\u00e9e]", "\u00e9", true}, MatchCase{"[!\u00e9]", "\u00e9", false},
        MatchCase{"[!\u00e9]", "e", true}, MatchCase{"[a-\u00fc]", "\u00e9", true},
        MatchCase{"[a-\u00fc]", "\u65e5", false}, MatchCase{"\\\u00e9*", "\u00e9x", true},
        MatchCase{"*\u672c*", "\u65e5\u672c\u8a9e", true},
        MatchCase{"\U0001F600?", "\U0001F600x", true},
        // A stray byte is a character of its own and equals only itself.
        MatchCase{"?", "\xff", true}, MatchCase{"??", "\xc3", false},
        MatchCase{"a?", "a\xe6\x97", false}, MatchCase{"a??", "a\xe6\x97", true},
        MatchCase{"[\xff]", "\xff", true}, MatchCase{"[\xff]", "\u00ff", false}));

TEST(LabelPattern, RejectsMalformedPatterns) {
  // The cases are an unclosed set, a bracket at the end, a negation at the end, a reversed range,
  // a trailing escape, and an escape with nothing after it inside a set, which reports an unclosed
  // set.
  for (const char* bad : {"[abc", "w[", "[!", "[z-a]", "trailing\\", "[\\"}) {
    auto pattern = LabelPattern::compile(bad);
    EXPECT_FALSE(pattern) << bad;
  }
  // The message quotes the pattern and then gives the reason.
  EXPECT_EQ(LabelPattern::compile("[abc").error().message,
            "invalid label pattern \"[abc\": unclosed character class");
}

TEST(LabelPattern, KeepsSourceAndComparesByIt) {
  auto a = LabelPattern::compile("main-*");
  auto b = LabelPattern::compile("main-*");
  auto c = LabelPattern::compile("main");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->source(), "main-*");
  // Equality compares only source text, so two separate compilations of "main-*" are equal.
  EXPECT_EQ(*a, *b);
  EXPECT_FALSE(*a == *c);
}

}  // namespace
}  // namespace umbra
