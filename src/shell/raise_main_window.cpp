#include "shell/handlers.h"

namespace nalvio {

void raise_main_window(umbra::AppHandle& app) {
  auto window = app.get_webview_window(kMainWindowLabel);
  if (!window) return;
  // Focus comes last: on a hidden or minimized window it would do nothing.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace nalvio
