/*
 * Wraps an Image's RGBA bytes in an 8-bit pixbuf with alpha, passing no destroy function. Both
 * sides must be non-zero and at most G_MAXSHORT, and there must be exactly width × height × 4
 * bytes (a 2×3 image needs 24).
 */
#include "umbra/backends/gtk/borrowed_pixbuf.h"

#include <glib.h>

namespace umbra {

GdkPixbuf* borrowed_pixbuf(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.width > G_MAXSHORT ||
      image.height > G_MAXSHORT || image.rgba.size() != std::size_t(image.width) * image.height * 4)
    return nullptr;
  return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                  int(image.height), int(image.width) * 4, nullptr, nullptr);
}

}  // namespace umbra
