/*
 * Sends a script to a single page load of a window.
 */
#include "umbra/app/page_delivery.h"

#include "umbra/app/manager.h"

namespace umbra {

void eval_in_page(Manager& manager, WindowId window, std::uint64_t page, std::string script) {
  Manager* m = &manager;
  auto run = [m, window, page](std::string text) {
    // Checked when the script runs, not when it is posted, so a page committed or a window
    // destroyed in between drops it.
    if (m->page_loads().current(window) != page || !m->window_label(window)) return;
    m->backend().eval_script(window, std::move(text));
  };
  if (m->backend().is_main_thread()) return run(std::move(script));
  m->backend().post([run, script = std::move(script)]() mutable { run(std::move(script)); });
}

}  // namespace umbra
