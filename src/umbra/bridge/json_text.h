#pragma once
// JSON text for the page. Strings that are not valid UTF-8 (a window title,
// a file name) are written with U+FFFD instead of failing the whole answer.
#include <string>

#include "umbra/core/json.h"

namespace umbra {

inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace umbra
