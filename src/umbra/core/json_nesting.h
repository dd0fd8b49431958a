#pragma once
// How deep a JSON text nests, measured before it is parsed: untrusted text
// must not make the parser's structures (and the recursive code that later
// copies, walks or writes them) arbitrarily deep.
#include <cstddef>
#include <string_view>

namespace umbra {

// Deepest nesting of arrays and objects outside strings; 0 for a scalar.
std::size_t json_nesting_depth(std::string_view text);

}  // namespace umbra
