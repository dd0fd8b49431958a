/*
 * Builds the capability for windows labelled "main" on local pages only; its permission names are
 * expanded in the listed order by resolve_capability.
 */
#include "context/permissions/capability.h"

namespace nalvio::context {

Capability main_capability() {
  Capability capability;
  capability.windows = {"main"};
  capability.local = true;
  capability.permissions = {
      "core:default",
      "core:window:allow-close",
      "core:window:allow-minimize",
      "core:window:allow-toggle-maximize",
      "core:window:allow-start-dragging",
      "core:window:allow-is-maximized",
      "process:allow-restart",
      "updater:default",
  };
  return capability;
}

}  // namespace nalvio::context
