#pragma once
#include <optional>
#include <string>

namespace umbra {

// The folder WebKit starts its helper processes from: $WEBKIT_EXEC_PATH
// when set (WebKit honours the same variable), else the installed one.
std::string webkit_exec_dir();

// The WebKitGTK version, when both helper processes are present.
std::optional<std::string> installed_webkit_version();

}  // namespace umbra
