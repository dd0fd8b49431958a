#pragma once
#include "umbra/core/app_config.h"

namespace nalvio::context {

// The window's and the tray's picture: 32 x 32 RGBA (4,096 bytes) in
// read-only data, handed out in place.
umbra::Image default_window_icon();

}  // namespace nalvio::context
