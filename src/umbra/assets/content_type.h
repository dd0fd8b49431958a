#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace umbra {

// The "Content-Type" of a served body requested as `path`: what the body's
// leading bytes say (except for ".svg" paths, and except "text/plain"), else
// what the path's suffix says, else "text/html".
std::string choose_content_type(std::span<const std::uint8_t> body, std::string_view path);

}  // namespace umbra
