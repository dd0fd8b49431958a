/*
 * Checks and repairs UTF-8 and percent-decodes request paths. sequence_length classifies the bytes
 * at one position. is_valid_utf8 stops at the first negative result, while to_valid_utf8 puts one
 * U+FFFD in place of each maximal ill-formed subpart and goes on after it. percent_decode_utf8
 * decodes %XX escapes, then repairs the result, so its output is always valid UTF-8.
 */
#include "umbra/assets/utf8_text.h"

namespace umbra {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `p`, or the length of its maximal
// ill-formed subpart negated (at least 1).
int sequence_length(const std::uint8_t* p, std::size_t avail) {
  const std::uint8_t b0 = p[0];
  if (b0 < 0x80) return 1;
  int need;
  // The narrower bounds after E0, ED, F0 and F4 exclude overlong forms, UTF-16 surrogates and
  // values above U+10FFFF; every later byte must be 80 to BF.
  std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF start no sequence and count as a one-byte bad
    // part.
    return -1;
  }
  for (int i = 1; i < need; ++i) {
    // When a sequence is cut off at the end, the i bytes seen so far form the bad part, so a lone
    // E9 at the end returns -1.
    if (static_cast<std::size_t>(i) >= avail) return -i;
    const std::uint8_t b = p[i];
    const std::uint8_t min = i == 1 ? lo : 0x80;
    const std::uint8_t max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return -i;
  }
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_length(p + i, bytes.size() - i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string to_valid_utf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_length(bytes.data() + i, bytes.size() - i);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<std::size_t>(n));
      i += static_cast<std::size_t>(n);
    } else {
      // For example, E9 followed by "<" yields -1: one replacement goes out, then "<" is copied on
      // the next step.
      out += kReplacement;
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  return to_valid_utf8(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode_utf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" that is not followed by two hex digits is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return to_valid_utf8(bytes);
}

}  // namespace umbra
