/*
 * Makes icon file bytes for a list of paths, choosing what to make from the file name alone.
 * "NxN.png" names are drawn and encoded at their size, while ".ico" and ".icns" files bundle PNGs
 * drawn at fixed size lists. Any other name is an error. Files come back in list order, and the
 * first failure ends the call with its error.
 */
#include "tools/icongen/icon_files.h"

#include <charconv>
#include <optional>
#include <span>
#include <string_view>

#include "tools/icongen/icon_containers.h"
#include "tools/icongen/icon_picture.h"
#include "tools/icongen/png_encode.h"

namespace nalvio::icongen {
namespace {

// The sizes each platform's icon file carries.
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 128, 256};
// Every size here has an .icns type, and every .ico size lies within 1 to 256, so the containers'
// size checks never fail for these lists.
constexpr int kIcnsSizes[] = {16, 32, 64, 128, 256, 512};

std::optional<int> number(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Refuses empty or partly numeric text, such as "32a", and values outside 1 to 1024.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 1024) return {};
  return n;
}

// "NxN.png" gives N, "NxN@2x.png" gives 2N.
std::optional<int> png_size(std::string_view name) {
  if (!name.ends_with(".png")) return {};
  name.remove_suffix(4);
  int factor = 1;
  if (name.ends_with("@2x")) {
    name.remove_suffix(3);
    factor = 2;
  }
  // The first "x" splits the text, so "32x32x" leaves "32x" as the height and fails.
  const std::size_t x = name.find('x');
  if (x == std::string_view::npos) return {};
  const auto w = number(name.substr(0, x)), h = number(name.substr(x + 1));
  // Non-square sizes are refused.
  if (!w || !h || *w != *h) return {};
  return *w * factor;
}

// Draws and encodes each size in order; the first encoding error ends the call.
umbra::Result<std::vector<SizedPng>> pngs(std::span<const int> sizes) {
  std::vector<SizedPng> out;
  for (const int size : sizes) {
    auto png = encode_png(draw_icon(size));
    if (!png) return png.error();
    out.push_back({size, std::move(png).value()});
  }
  return out;
}

}  // namespace

umbra::Result<std::vector<IconFile>> make_icon_files(const std::vector<std::string>& list) {
  std::vector<IconFile> files;
  for (const std::string& path : list) {
    // With no "/", rfind returns npos and npos + 1 wraps to 0, so the whole path is the name.
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    // A placeholder that every branch not returning early overwrites.
    umbra::Result<std::vector<std::uint8_t>> bytes = umbra::make_error("");
    // The PNG form is tested first; the container suffixes are only considered for other names.
    if (const auto size = png_size(name)) {
      bytes = encode_png(draw_icon(*size));
    } else if (name.ends_with(".ico") || name.ends_with(".icns")) {
      const bool ico = name.ends_with(".ico");
      auto images = ico ? pngs(kIcoSizes) : pngs(kIcnsSizes);
      if (!images) return images.error();
      bytes = ico ? make_ico(*images) : make_icns(*images);
    } else {
      return umbra::make_error("no picture is made for the icon file " + path);
    }
    if (!bytes) return bytes.error();
    files.push_back({path, std::move(bytes).value()});
  }
  return files;
}

}  // namespace nalvio::icongen
