#pragma once
// RFC 3339 date-time texts ("2026-12-16T04:00:00Z", "...+01:00").
#include <string>
#include <string_view>

namespace umbra::updater {

// Empty when text is a valid date-time; otherwise the reason it is not.
std::string rfc3339_problem(std::string_view text);

}  // namespace umbra::updater
