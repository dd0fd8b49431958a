#include "umbra/acl/label_pattern.h"

#include <bitset>
#include <cstddef>
#include <utility>
#include <vector>

namespace umbra {

struct LabelPattern::Compiled {
  enum class Kind { kByte, kAnyByte, kStar, kSet };
  struct Token {
    Kind kind;
    unsigned char byte = 0;
    std::bitset<256> set;
  };
  static Token make(Kind kind, unsigned char byte = 0) { return Token{kind, byte, {}}; }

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
  Compiled::Token token = Compiled::make(Compiled::Kind::kSet);
  bool negate = false;
  if (pos < p.size() && (p[pos] == '!' || p[pos] == '^')) {
    negate = true;
    ++pos;
  }
  bool first = true;
  for (;;) {
    if (pos >= p.size()) return pattern_error(p, "unclosed character class");
    unsigned char c = static_cast<unsigned char>(p[pos]);
    if (c == ']' && !first) {
      ++pos;
      break;
    }
    first = false;
    if (c == '\\') {
      if (pos + 1 >= p.size()) return pattern_error(p, "unclosed character class");
      c = static_cast<unsigned char>(p[++pos]);
    }
    ++pos;
    if (pos + 1 < p.size() && p[pos] == '-' && p[pos + 1] != ']') {
      unsigned char hi = static_cast<unsigned char>(p[pos + 1]);
      pos += 2;
      if (hi == '\\') {
        if (pos >= p.size()) return pattern_error(p, "unclosed character class");
        hi = static_cast<unsigned char>(p[pos++]);
      }
      if (hi < c) return pattern_error(p, "reversed range in character class");
      for (unsigned v = c; v <= hi; ++v) token.set.set(v);
    } else {
      token.set.set(c);
    }
  }
  if (negate) token.set.flip();
  return token;
}

bool token_accepts(const Compiled::Token& t, unsigned char c) {
  switch (t.kind) {
    case Compiled::Kind::kByte:
      return t.byte == c;
    case Compiled::Kind::kAnyByte:
      return true;
    case Compiled::Kind::kSet:
      return t.set.test(c);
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
    const unsigned char c = static_cast<unsigned char>(p[pos]);
    if (c == '*') {
      ++pos;
      compiled->plain = false;
      // Runs of "*" mean the same as one.
      if (compiled->tokens.empty() || compiled->tokens.back().kind != Compiled::Kind::kStar)
        compiled->tokens.push_back(Compiled::make(Compiled::Kind::kStar));
    } else if (c == '?') {
      ++pos;
      compiled->plain = false;
      compiled->tokens.push_back(Compiled::make(Compiled::Kind::kAnyByte));
    } else if (c == '[') {
      ++pos;
      compiled->plain = false;
      auto token = parse_set(p, pos);
      if (!token) return token.error();
      compiled->tokens.push_back(std::move(token.value()));
    } else {
      unsigned char byte = c;
      if (c == '\\') {
        if (pos + 1 >= p.size()) return pattern_error(p, "trailing escape character");
        byte = static_cast<unsigned char>(p[pos + 1]);
        ++pos;
      }
      ++pos;
      compiled->plain_text.push_back(static_cast<char>(byte));
      compiled->tokens.push_back(Compiled::make(Compiled::Kind::kByte, byte));
    }
  }
  return LabelPattern(std::move(compiled));
}

const std::string& LabelPattern::source() const { return compiled_->source; }

bool LabelPattern::matches(std::string_view label) const {
  const Compiled& c = *compiled_;
  if (c.plain) return label == c.plain_text;

  // Greedy match with one back-track point: the last "*" seen. When a later
  // token fails, that "*" takes one more byte. Linear in practice, and never
  // worse than labels × tokens.
  const auto& tokens = c.tokens;
  std::size_t t = 0, s = 0;
  std::size_t star_t = tokens.size(), star_s = 0;
  while (s < label.size()) {
    if (t < tokens.size()) {
      if (tokens[t].kind == Compiled::Kind::kStar) {
        star_t = t++;
        star_s = s;
        continue;
      }
      if (token_accepts(tokens[t], static_cast<unsigned char>(label[s]))) {
        ++t;
        ++s;
        continue;
      }
    }
    if (star_t == tokens.size()) return false;
    t = star_t + 1;
    s = ++star_s;
  }
  while (t < tokens.size() && tokens[t].kind == Compiled::Kind::kStar) ++t;
  return t == tokens.size();
}

}  // namespace umbra
