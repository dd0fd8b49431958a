#pragma once
// Standard-alphabet Base64 as the update's key and signature texts use it.
#include <string>
#include <string_view>
#include <vector>

#include "umbra/core/result.h"

namespace umbra::updater {

// Padding required; whitespace is not skipped. The error says where the text goes wrong.
Result<std::string> decode_base64(std::string_view text);

}  // namespace umbra::updater
