#pragma once
#include "umbra/app/backend.h"

namespace umbra {

// Where the dialog's link points: the web view runtime's download page.
inline constexpr const char* kWebViewRuntimeDownloadUrl =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog shown when no web view runtime is present.
MissingRuntimeDialog missing_runtime_dialog();

}  // namespace umbra
