/*
 * Builds and reads the hand-over payload, cwd then arguments separated by "|" and ended by a NUL,
 * and packs or unpacks its 12-byte frame header; encode_handover keeps the payload within
 * kMaxHandoverBytes and parse_handover refuses payloads that break the tag, size, NUL or UTF-8
 * rules.
 */
#include "umbra/facilities/single_instance/handover_message.h"

#include "umbra/assets/utf8_text.h"

namespace umbra {

std::string encode_handover(std::string_view cwd, const std::vector<std::string>& args) {
  std::string out;
  if (to_valid_utf8(cwd) == cwd) out = cwd;
  // Room for the NUL and at least the "|" after the directory.
  if (out.size() + 2 > kMaxHandoverBytes) out.clear();
  out += '|';
  bool first = true;
  for (const std::string& arg : args) {
    std::string text = to_valid_utf8(arg);
    std::size_t extra = text.size() + (first ? 0 : 1);
    // Each argument costs its length plus a separating bar, and one byte stays for the NUL; with
    // "/w|nalvio" at 9 bytes, a 16384-byte argument brings it to 16394, a second would need 32780
    // > 32768, and the break leaves out every later argument, even small ones.
    if (out.size() + extra + 1 > kMaxHandoverBytes) break;
    if (!first) out += '|';
    out += text;
    first = false;
  }
  out += '\0';
  return out;
}

std::optional<Handover> parse_handover(std::uint64_t dw_data,
                                       std::span<const std::uint8_t> payload) {
  if (dw_data != kHandoverTag) return std::nullopt;
  if (payload.empty() || payload.size() > kMaxHandoverBytes) return std::nullopt;
  std::string_view all(reinterpret_cast<const char*>(payload.data()), payload.size());
  std::size_t nul = all.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  std::string_view text = all.substr(0, nul);
  if (to_valid_utf8(text) != text) return std::nullopt;

  // Split at every "|": the first piece is the directory, the rest (none when
  // there is no "|") the arguments; "dir|" thus carries one empty argument.
  Handover out;
  std::size_t bar = text.find('|');
  out.cwd = std::string(text.substr(0, bar));
  // Each bar starts a new argument running to the next bar or the end, so "/w||x|" gives "", "x"
  // and "".
  while (bar != std::string_view::npos) {
    std::size_t start = bar + 1;
    bar = text.find('|', start);
    out.args.emplace_back(
        text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
  }
  return out;
}

std::array<std::uint8_t, kHandoverHeaderBytes> encode_handover_header(HandoverHeader header) {
  std::array<std::uint8_t, kHandoverHeaderBytes> out{};
  // Byte i holds bits 8i to 8i+7, so cb_data 0x01020304 is stored as 04 03 02 01 in bytes 8 to 11.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(header.dw_data >> (8 * i));
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(header.cb_data >> (8 * i));
  return out;
}

HandoverHeader decode_handover_header(std::span<const std::uint8_t, kHandoverHeaderBytes> bytes) {
  HandoverHeader h;
  // Mirror of the encoder: starting from the zeroed fields, each byte is ORed into its place.
  for (int i = 0; i < 8; ++i) h.dw_data |= std::uint64_t{bytes[i]} << (8 * i);
  for (int i = 0; i < 4; ++i) h.cb_data |= std::uint32_t{bytes[8 + i]} << (8 * i);
  return h;
}

}  // namespace umbra
