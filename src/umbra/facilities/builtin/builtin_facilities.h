#pragma once
#include <memory>
#include <vector>

#include "umbra/app/facility.h"

namespace umbra {

// The framework's own facilities, in the order they are initialised:
// path, event, window, webview, app, resources, image, menu, tray.
std::vector<std::unique_ptr<Facility>> make_builtin_facilities();

// The facility that carries streamed data (channels) to pages.
std::unique_ptr<Facility> make_channel_facility();

}  // namespace umbra
