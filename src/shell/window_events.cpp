#include "shell/handlers.h"

namespace nalvio {

void on_main_window_event(umbra::WindowHandle& window, umbra::WindowEvent& event) {
  auto* close = std::get_if<umbra::CloseRequested>(&event);
  if (!close) return;
  // Close-to-tray: the window is only ever hidden, whether or not hiding works.
  (void)window.hide();
  if (close->prevent_close) close->prevent_close();
}

void on_second_instance(umbra::AppHandle& app, std::vector<std::string>, std::string) {
  // The program takes no command-line input: a later launch only brings the window forward.
  raise_main_window(app);
}

}  // namespace nalvio
