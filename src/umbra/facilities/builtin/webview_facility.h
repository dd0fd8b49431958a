#pragma once
// The web views: "plugin:webview|...". One web view per window, labelled
// like its window.
#include <memory>

#include "umbra/app/facility.h"

namespace umbra {

std::unique_ptr<Facility> make_webview_facility();

}  // namespace umbra
