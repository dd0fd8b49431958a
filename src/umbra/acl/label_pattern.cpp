#include "umbra/acl/label_pattern.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace umbra {
namespace {

// One character of a label or pattern: a Unicode scalar value, or, for a byte
// that does not begin a well-formed UTF-8 sequence, that byte alone as a value
// above the Unicode range (so it equals only the same stray byte).
struct Unit {
  std::uint32_t value;
  std::size_t size;  // bytes it takes in the text
};

constexpr std::uint32_t kStrayByte = 0x110000;

Unit unit_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  std::uint32_t value = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return {kStrayByte + lead, 1};
  }
  if (at + size > text.size()) return {kStrayByte + lead, 1};
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kStrayByte + lead, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Over-long forms, surrogates and values beyond U+10FFFF are not characters.
  if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
    return {kStrayByte + lead, 1};
  return {value, size};
}

}  // namespace

struct LabelPattern::Compiled {
  enum class Kind { kChar, kAnyChar, kStar, kSet };
  struct Token {
    Kind kind;
    std::uint32_t value = 0;                                      // kChar
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // kSet, inclusive
    bool negated = false;                                         // kSet
  };

  std::string source;
  // A pattern without wildcards is compared as a whole; "main" takes this path.
  bool plain = true;
  std::string plain_text;
  std::vector<Token> tokens;
};

namespace {

using Compiled = LabelPattern::Compiled;

Error pattern_error(std::string_view pattern, std::string_view why) {
  return make_error("invalid label pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

// Parses the set that starts right after "[" at `pos`; on success `pos` is past "]".
Result<Compiled::Token> parse_set(std::string_view p, std::size_t& pos) {
  Compiled::Token token{Compiled::Kind::kSet, 0, {}, false};
  if (pos < p.size() && (p[pos] == '!' || p[pos] == '^')) {
    token.negated = true;
    ++pos;
  }
  // The next character of the set, with "\" taking the one after it literally.
  const auto take = [&](std::uint32_t& out) -> bool {
    if (pos < p.size() && p[pos] == '\\') ++pos;
    if (pos >= p.size()) return false;
    Unit u = unit_at(p, pos);
    pos += u.size;
    out = u.value;
    return true;
  };
  bool first = true;
  for (;;) {
    if (pos >= p.size()) return pattern_error(p, "unclosed character class");
    if (p[pos] == ']' && !first) {
      ++pos;
      break;
    }
    first = false;
    std::uint32_t lo = 0;
    if (!take(lo)) return pattern_error(p, "unclosed character class");
    std::uint32_t hi = lo;
    if (pos + 1 < p.size() && p[pos] == '-' && p[pos + 1] != ']') {
      ++pos;
      if (!take(hi)) return pattern_error(p, "unclosed character class");
      if (hi < lo) return pattern_error(p, "reversed range in character class");
    }
    token.ranges.emplace_back(lo, hi);
  }
  return token;
}

bool token_accepts(const Compiled::Token& t, std::uint32_t c) {
  switch (t.kind) {
    case Compiled::Kind::kChar:
      return t.value == c;
    case Compiled::Kind::kAnyChar:
      return true;
    case Compiled::Kind::kSet: {
      bool in = false;
      for (const auto& [lo, hi] : t.ranges) in = in || (c >= lo && c <= hi);
      return in != t.negated;
    }
    case Compiled::Kind::kStar:
      break;
  }
  return false;
}

}  // namespace

LabelPattern::LabelPattern(std::shared_ptr<const Compiled> compiled)
    : compiled_(std::move(compiled)) {}

Result<LabelPattern> LabelPattern::compile(std::string_view p) {
  auto compiled = std::make_shared<Compiled>();
  compiled->source = std::string(p);
  for (std::size_t pos = 0; pos < p.size();) {
    const char c = p[pos];
    if (c == '*') {
      ++pos;
      compiled->plain = false;
      // Runs of "*" mean the same as one.
      if (compiled->tokens.empty() || compiled->tokens.back().kind != Compiled::Kind::kStar)
        compiled->tokens.push_back({Compiled::Kind::kStar, 0, {}, false});
    } else if (c == '?') {
      ++pos;
      compiled->plain = false;
      compiled->tokens.push_back({Compiled::Kind::kAnyChar, 0, {}, false});
    } else if (c == '[') {
      ++pos;
      compiled->plain = false;
      auto token = parse_set(p, pos);
      if (!token) return token.error();
      compiled->tokens.push_back(std::move(token.value()));
    } else {
      if (c == '\\') {
        if (pos + 1 >= p.size()) return pattern_error(p, "trailing escape character");
        ++pos;
      }
      Unit u = unit_at(p, pos);
      compiled->plain_text.append(p.substr(pos, u.size));
      compiled->tokens.push_back({Compiled::Kind::kChar, u.value, {}, false});
      pos += u.size;
    }
  }
  return LabelPattern(std::move(compiled));
}

const std::string& LabelPattern::source() const { return compiled_->source; }

bool LabelPattern::matches(std::string_view label) const {
  const Compiled& c = *compiled_;
  if (c.plain) return label == c.plain_text;

  // Greedy match with one back-track point: the last "*" seen. When a later
  // token fails, that "*" takes one more character. Linear in practice, and
  // never worse than label length × tokens.
  const auto& tokens = c.tokens;
  std::size_t t = 0, s = 0;
  std::size_t star_t = tokens.size(), star_s = 0;
  while (s < label.size()) {
    const Unit u = unit_at(label, s);
    if (t < tokens.size()) {
      if (tokens[t].kind == Compiled::Kind::kStar) {
        star_t = t++;
        star_s = s;
        continue;
      }
      if (token_accepts(tokens[t], u.value)) {
        ++t;
        s += u.size;
        continue;
      }
    }
    if (star_t == tokens.size()) return false;
    t = star_t + 1;
    star_s += unit_at(label, star_s).size;
    s = star_s;
  }
  while (t < tokens.size() && tokens[t].kind == Compiled::Kind::kStar) ++t;
  return t == tokens.size();
}

}  // namespace umbra
