/*
 * Checks the icon generator end to end by drawing pictures, encoding them to PNG and decoding them
 * back with libpng's simplified API to inspect pixels. The container tests walk the ICO directory
 * (little-endian) and the ICNS element list (big-endian) by hand, then decode each embedded PNG to
 * confirm its size. The last test builds the configured file list twice and compares order, sizes
 * and bytes, then checks the error for a name with no known picture.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <map>
#include <string>

#include "context/config/default_window_icon.h"
#include "context/config/nalvio_config.h"
#include "tools/icongen/icon_containers.h"
#include "tools/icongen/icon_files.h"
#include "tools/icongen/icon_picture.h"
#include "tools/icongen/png_encode.h"

namespace nalvio::icongen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes a PNG back to RGBA; nullopt when libpng cannot read it.
std::optional<Picture> decode_png(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Set after reading the header, so finish_read converts whatever the file holds into 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  // A Picture has one side length only, so a non-square image is refused rather than squeezed.
  if (image.width != image.height) {
    png_image_free(&image);
    return {};
  }
  // For RGBA, PNG_IMAGE_SIZE is width * height * 4, so a 32-pixel icon gets 4096 bytes.
  Picture p{static_cast<int>(image.width), Bytes(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) return {};
  return p;
}

// Reads n bytes as a little-endian number, starting from the highest byte; bytes 0x20 0x00 with n
// = 2 give 32. at() throws when the range runs past the end.
std::uint32_t le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

// Big-endian 32-bit read, the byte order of the ICNS header and element lengths.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (b.at(at) << 24) | (b.at(at + 1) << 16) | (b.at(at + 2) << 8) | b.at(at + 3);
}

const std::uint8_t* pixel(const Picture& p, int x, int y) {
  // Rows are stored top to bottom, 4 bytes per pixel; the cast widens y before multiplying.
  return &p.rgba[(static_cast<std::size_t>(y) * p.size + x) * 4];
}

// The 32-pixel drawing must match the built-in window icon byte for byte.
TEST(IconPicture, ThirtyTwoPixelsAreTheDefaultWindowIcon) {
  const umbra::Image icon = context::default_window_icon();
  const auto png = encode_png(draw_icon(32));
  ASSERT_TRUE(png) << png.error().message;
  const auto decoded = decode_png(*png);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size, 32);
  EXPECT_TRUE(
      std::equal(decoded->rgba.begin(), decoded->rgba.end(), icon.rgba.begin(), icon.rgba.end()));
}

TEST(IconPicture, EverySizeShowsTheSameShapes) {
  for (const int size : {64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    const auto decoded = decode_png(*encode_png(draw_icon(size)));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size, size);
    // Scales small-icon units to this size, so at size 64, at(9.5, 16) reads pixel (19, 32).
    const auto at = [&](double u, double v) {  // in the 32-unit coordinates of the small icon
      return pixel(*decoded, static_cast<int>(u * size / 32), static_cast<int>(v * size / 32));
    };
    EXPECT_EQ(at(0.2, 0.2)[3], 0) << "the corner is transparent";
    const std::uint8_t teal[] = {14, 148, 136, 255};
    const std::uint8_t white[] = {255, 255, 255, 255};
    EXPECT_TRUE(std::equal(teal, teal + 4, at(16, 3))) << "the background above the letter";
    EXPECT_TRUE(std::equal(white, white + 4, at(9.5, 16))) << "the left stem";
    EXPECT_TRUE(std::equal(white, white + 4, at(21.5, 16))) << "the right stem";
    EXPECT_TRUE(std::equal(teal, teal + 4, at(16, 28))) << "the background below the letter";
  }
}

TEST(IconContainers, IcoDirectoryPointsAtEachPng) {
  std::vector<SizedPng> images;
  for (const int size : {16, 32, 256}) images.push_back({size, *encode_png(draw_icon(size))});
  const auto ico = make_ico(images);
  ASSERT_TRUE(ico) << ico.error().message;
  const Bytes& b = *ico;
  // ICO header: a reserved word of 0, type 1 for an icon, then the image count.
  EXPECT_EQ(le(b, 0, 2), 0u);
  EXPECT_EQ(le(b, 2, 2), 1u);
  ASSERT_EQ(le(b, 4, 2), 3u);
  // The 6-byte header and three 16-byte entries come first, so the first image starts at offset
  // 54.
  std::size_t end = 6 + 3 * 16;
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].size);
    const std::size_t entry = 6 + 16 * i;
    // The width byte cannot hold 256, so 0 stands for it there.
    EXPECT_EQ(b[entry], images[i].size == 256 ? 0 : images[i].size);
    EXPECT_EQ(b[entry + 1], b[entry]);
    EXPECT_EQ(le(b, entry + 6, 2), 32u);
    // Each entry ends with the image length at +8 and its offset at +12.
    const std::uint32_t length = le(b, entry + 8, 4), offset = le(b, entry + 12, 4);
    EXPECT_EQ(offset, end) << "images follow one another";
    ASSERT_LE(offset + length, b.size());
    const auto decoded = decode_png(Bytes(b.begin() + offset, b.begin() + offset + length));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size, images[i].size);
    end = offset + length;
  }
  EXPECT_EQ(end, b.size());
  // A 512-pixel image is refused, and so is an empty list.
  EXPECT_FALSE(make_ico({{512, images[0].png}}));
  EXPECT_FALSE(make_ico({}));
}

TEST(IconContainers, IcnsElementsAreTypedBySize) {
  std::vector<SizedPng> images;
  for (const int size : {16, 32, 128, 512}) images.push_back({size, *encode_png(draw_icon(size))});
  const auto icns = make_icns(images);
  ASSERT_TRUE(icns) << icns.error().message;
  const Bytes& b = *icns;
  ASSERT_GE(b.size(), 8u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "icns");
  // The header's second word is the length of the whole file.
  EXPECT_EQ(be32(b, 4), b.size());
  std::map<std::string, int> found;
  // Each element holds a 4-byte type and a big-endian length that counts those 8 bytes, followed
  // by the PNG.
  for (std::size_t at = 8; at < b.size();) {
    ASSERT_LE(at + 8, b.size());
    const std::string type(b.begin() + at, b.begin() + at + 4);
    const std::uint32_t length = be32(b, at + 4);
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + length, b.size());
    const auto decoded = decode_png(Bytes(b.begin() + at + 8, b.begin() + at + length));
    ASSERT_TRUE(decoded) << type;
    found[type] = decoded->size;
    at += length;
  }
  EXPECT_EQ(found,
            (std::map<std::string, int>{{"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic09", 512}}));
  // Only sizes that have a type code are accepted, so 48 fails.
  EXPECT_FALSE(make_icns({{48, images[0].png}}));
}

TEST(IconFiles, TheConfiguredListIsMadeByNameAndAlwaysTheSame) {
  const auto config = context::make_app_config();
  ASSERT_TRUE(config);
  const auto files = make_icon_files(config->bundle_icons);
  ASSERT_TRUE(files) << files.error().message;
  const auto again = make_icon_files(config->bundle_icons);
  ASSERT_TRUE(again);
  ASSERT_EQ(files->size(), 5u);
  const std::map<std::string, int> png_sizes{
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
  for (std::size_t i = 0; i < files->size(); ++i) {
    const IconFile& f = (*files)[i];
    SCOPED_TRACE(f.path);
    EXPECT_EQ(f.path, config->bundle_icons[i]);
    // Repeatability relies on the encoder writing no time stamp.
    EXPECT_EQ(f.bytes, (*again)[i].bytes) << "made twice, the bytes differ";
    if (auto it = png_sizes.find(f.path); it != png_sizes.end()) {
      const auto decoded = decode_png(f.bytes);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->size, it->second);
    }
  }
  // The fourth file is the ICNS and the fifth is an ICO, which is recognised by its type word of
  // 1.
  EXPECT_EQ(std::string((*files)[3].bytes.begin(), (*files)[3].bytes.begin() + 4), "icns");
  EXPECT_EQ(le((*files)[4].bytes, 2, 2), 1u);  // an icon directory
  const auto unknown = make_icon_files({"icons/logo.svg"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "no picture is made for the icon file icons/logo.svg");
}

}  // namespace
}  // namespace nalvio::icongen
