#pragma once
// UTF-8: the one check of well-formed text, and the repairs used on request
// paths and HTML bodies.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace umbra {

// Whether bytes are well-formed UTF-8 throughout (no overlong forms,
// surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Replaces every ill-formed UTF-8 sequence by U+FFFD, one replacement per
// maximal ill-formed subpart; well-formed text comes back unchanged.
std::string to_valid_utf8(std::span<const std::uint8_t> bytes);
std::string to_valid_utf8(std::string_view bytes);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
// The result is made valid UTF-8 (see to_valid_utf8).
std::string percent_decode_utf8(std::string_view text);

}  // namespace umbra
