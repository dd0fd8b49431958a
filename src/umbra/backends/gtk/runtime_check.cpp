/*
 * Finds the folder WebKit's helper processes start from, and reports the version of the WebKitGTK
 * library in use only when both helpers there can be executed.
 */
#include "umbra/backends/gtk/runtime_check.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace umbra {

std::string webkit_exec_dir() {
  const char* env = std::getenv("WEBKIT_EXEC_PATH");
  if (env && *env) return env;
  return UMBRA_WEBKIT_EXEC_DIR;
}

std::optional<std::string> installed_webkit_version() {
  const std::string dir = webkit_exec_dir();
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    // One missing or non-executable helper is enough to report no version.
    if (::access((dir + "/" + helper).c_str(), X_OK) != 0) return std::nullopt;
  }
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace umbra
