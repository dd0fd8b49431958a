#pragma once
#include <string>
#include <string_view>

namespace umbra {

// Turns a request path into a table key: splits at "/" and "\", drops empty
// and "." segments, keeps "..", and joins the rest after a leading "/".
// A path that opens with a drive ("C:") or share ("\\") prefix gives the empty
// text, which is no table's key, so such a path can match no file.
std::string make_file_key(std::string_view text);

}  // namespace umbra
