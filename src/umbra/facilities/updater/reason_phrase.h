#pragma once
#include <string_view>

namespace umbra::updater {

// The standard reason phrase of an HTTP status code; empty for codes without one.
std::string_view reason_phrase(long status);

}  // namespace umbra::updater
