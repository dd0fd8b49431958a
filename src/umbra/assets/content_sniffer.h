#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace umbra {

// Recognises a file format by the leading bytes of its content: pictures,
// audio, video, fonts, archives, documents, executables, and the text kinds
// XML, shell script and HTML. None when nothing matches.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> body);

}  // namespace umbra
