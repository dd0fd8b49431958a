#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "umbra/core/app_config.h"

namespace umbra {

// A pixbuf over the image's own bytes, which are the program's read-only
// data: nothing is copied. nullptr when the bytes do not match the size.
GdkPixbuf* borrowed_pixbuf(const Image& image);

}  // namespace umbra
