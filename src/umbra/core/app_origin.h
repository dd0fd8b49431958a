#pragma once
// The application's own origin: the one place the serving, the response
// headers and the grant check read it from.
#include <string_view>

namespace umbra {

inline constexpr std::string_view kAppScheme = "nalvio";
inline constexpr std::string_view kAppHost = "localhost";
// Serialised origin: scheme, "://", host, no trailing "/".
inline constexpr std::string_view kAppOrigin = "nalvio://localhost";

}  // namespace umbra
