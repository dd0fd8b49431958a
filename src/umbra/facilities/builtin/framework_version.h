#pragma once
#include <string_view>

namespace umbra {

// The version of the umbra framework itself, as "plugin:app|umbra_version" reports it.
inline constexpr std::string_view kFrameworkVersion = "0.1.0";

}  // namespace umbra
