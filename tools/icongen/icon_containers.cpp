/*
 * Wraps already-encoded PNG images in Windows .ico and macOS .icns containers. make_ico writes a
 * 6-byte header and a 16-byte directory entry per image carrying its data offset, then all PNG
 * data in the same order, with little-endian fields. make_icns writes a type and length element
 * per image behind an "icns" header giving the total length, with big-endian fields. Both refuse
 * an empty list and any unsupported size with an error, discarding bytes already written.
 */
#include "tools/icongen/icon_containers.h"

#include <string>
#include <utility>

namespace nalvio::icongen {
namespace {

// Writes the low 16 bits, low byte first; higher bits are dropped.
void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low half, then high half, giving a little-endian 32-bit value.
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The PNG element types of the .icns format, by size.
constexpr std::pair<int, const char*> kIcnsTypes[] = {
    {16, "icp4"},  {32, "icp5"},  {64, "icp6"},   {128, "ic07"},
    {256, "ic08"}, {512, "ic09"}, {1024, "ic10"},
};

// Returns nullptr for any size not in the table, such as 24, which make_icns turns into an error.
const char* icns_type(int size) {
  for (const auto& [side, type] : kIcnsTypes) {
    if (side == size) return type;
  }
  return nullptr;
}

}  // namespace

umbra::Result<std::vector<std::uint8_t>> make_ico(const std::vector<SizedPng>& images) {
  if (images.empty()) return umbra::make_error("an icon file needs at least one image");
  std::vector<std::uint8_t> out;
  put_le16(out, 0);  // reserved
  put_le16(out, 1);  // an icon, not a cursor
  put_le16(out, static_cast<std::uint32_t>(images.size()));
  // Image data starts after the header and all entries: 7 images give 6 + 16 × 7 = 118.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const SizedPng& image : images) {
    // The check sits inside the loop, so a bad size in a later image still discards everything
    // built so far.
    if (image.size < 1 || image.size > 256) {
      return umbra::make_error("an .ico image cannot be " + std::to_string(image.size) +
                               " pixels wide");
    }
    // The byte field cannot hold 256, so 256 is written as 0; sizes 1 to 255 are written as they
    // are.
    const auto side = static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size);  // 0 is 256
    out.push_back(side);
    out.push_back(side);
    out.push_back(0);   // no palette
    out.push_back(0);   // reserved
    put_le16(out, 1);   // colour planes
    put_le16(out, 32);  // bits per pixel
    put_le32(out, static_cast<std::uint32_t>(image.png.size()));
    put_le32(out, offset);
    // The next image starts right after this one's data.
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  // Data is appended in directory order, so each stored offset points at its own image.
  for (const SizedPng& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  return out;
}

umbra::Result<std::vector<std::uint8_t>> make_icns(const std::vector<SizedPng>& images) {
  if (images.empty()) return umbra::make_error("an icon file needs at least one image");
  std::vector<std::uint8_t> body;
  for (const SizedPng& image : images) {
    const char* type = icns_type(image.size);
    if (!type) {
      return umbra::make_error("an .icns image cannot be " + std::to_string(image.size) +
                               " pixels wide");
    }
    // The four type characters are copied without a terminator.
    body.insert(body.end(), type, type + 4);
    // The element's length counts its own eight header bytes.
    put_be32(body, static_cast<std::uint32_t>(8 + image.png.size()));
    body.insert(body.end(), image.png.begin(), image.png.end());
  }
  std::vector<std::uint8_t> out{'i', 'c', 'n', 's'};
  // The file length counts its own 8 header bytes plus all elements.
  put_be32(out, static_cast<std::uint32_t>(8 + body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace nalvio::icongen
