/*
 * Picks a served body's Content-Type. It uses the sniffer's answer unless the path ends in ".svg";
 * otherwise it looks up the text after the last dot in a fixed suffix table, and uses text/html
 * when nothing matches.
 */
#include "umbra/assets/content_type.h"

#include <array>
#include <utility>

#include "umbra/assets/content_sniffer.h"

namespace umbra {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kBySuffix{{
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

}  // namespace

std::string choose_content_type(std::span<const std::uint8_t> body, std::string_view path) {
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniff_content_type(body); sniffed && *sniffed != "text/plain") {
      return std::string(*sniffed);
    }
  }
  const std::size_t dot = path.rfind('.');
  // With no dot the whole path is the suffix, so a bare "txt" path gives text/plain, while
  // "dir.js/file" yields "js/file" and matches nothing.
  const std::string_view suffix = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& [name, type] : kBySuffix) {
    if (name == suffix) return std::string(type);
  }
  return "text/html";
}

}  // namespace umbra
