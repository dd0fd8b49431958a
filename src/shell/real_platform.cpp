// What the real program starts on: the GTK backend and the generated tables.
#include <cstdlib>

#include "context/build_app_context.h"
#include "shell/run.h"
#include "shell/start_process.h"
#include "umbra/backends/gtk/gtk_backend.h"

namespace nalvio {

StartPlatform real_platform() {
  StartPlatform p;
  p.make_backend = [] { return umbra::make_gtk_backend(); };
  p.build_context = [](context::EmbeddedFileTable t) {
    return context::build_app_context(std::move(t));
  };
  p.file_table = [] { return context::make_embedded_file_table(); };
  return p;
}

void run() { std::exit(run_with(real_platform())); }

void program_main() { run(); }

}  // namespace nalvio
