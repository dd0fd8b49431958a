/*
 * Copies a task to the heap and hands it to an idle source on the default main context, which runs
 * it once.
 */
#include "umbra/backends/gtk/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <exception>

namespace umbra {

void post_to_main(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(data);
        // Exceptions stop here so none unwinds through GLib's C frames.
        try {
          (*f)();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "umbra: posted task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "umbra: posted task failed\n");
        }
        // Removing the source calls the destroy notify, which deletes the heap copy.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace umbra
