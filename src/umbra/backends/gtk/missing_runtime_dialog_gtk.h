#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "umbra/app/backend.h"

namespace umbra {

// A modal error message box with one OK button; its link is handed to
// open_link and the box stays open. Returns when the box is dismissed.
// *showing holds the box while it is up, so that a quit can dismiss it.
void run_missing_runtime_dialog(const MissingRuntimeDialog& dialog,
                                const std::function<void(const std::string&)>& open_link,
                                GtkWidget** showing);

}  // namespace umbra
