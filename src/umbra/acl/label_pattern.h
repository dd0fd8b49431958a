#pragma once
// A shell-style wildcard pattern over window and web-view labels, compiled once
// when the grants are built and matched against the whole label on every call.
//
//   *      any run of characters, the empty one included
//   ?      exactly one character
//   [abc]  one character of the set; ranges "a-z"; "[!...]" or "[^...]" negates;
//          a "]" right after the opening bracket (or its negation) is literal
//   \c     the character c itself
//
// Characters are those of the UTF-8 text ("?" takes "é" whole; ranges compare
// code points); a byte that is not part of well-formed UTF-8 counts as one
// character of its own. Case is significant.
#include <memory>
#include <string>
#include <string_view>

#include "umbra/core/result.h"

namespace umbra {

class LabelPattern {
 public:
  // Fails on an unclosed "[", an empty or reversed range, or a trailing "\".
  static Result<LabelPattern> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  // The text the pattern was compiled from.
  const std::string& source() const;

  // Two patterns are equal when they were compiled from the same text.
  friend bool operator==(const LabelPattern& a, const LabelPattern& b) {
    return a.source() == b.source();
  }

  struct Compiled;

 private:
  explicit LabelPattern(std::shared_ptr<const Compiled> compiled);
  // Shared, never written after compilation: copying a grant stays cheap.
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace umbra
