/*
 * Encodes a square RGBA Picture as PNG bytes with libpng's simplified write API. Before encoding,
 * it checks that the buffer holds exactly size * size * 4 bytes.
 */
#include "tools/icongen/png_encode.h"

#include <png.h>

namespace nalvio::icongen {

umbra::Result<std::vector<std::uint8_t>> encode_png(const Picture& picture) {
  // A 16-pixel picture needs 1024 bytes here; a size of zero or less is refused outright.
  if (picture.size <= 0 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.size) * picture.size * 4) {
    return umbra::make_error("a picture's pixels do not match its size");
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.size);
  image.height = static_cast<png_uint_32>(picture.size);
  image.format = PNG_FORMAT_RGBA;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  // With a null buffer, libpng only reports the needed length in size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr)) {
    return umbra::make_error(std::string("cannot encode a PNG: ") + image.message);
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr)) {
    return umbra::make_error(std::string("cannot encode a PNG: ") + image.message);
  }
  // The second call stores the length it actually wrote in size, and the vector is cut to that
  // length.
  out.resize(size);
  return out;
}

}  // namespace nalvio::icongen
