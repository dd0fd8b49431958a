#pragma once
// A running shell application on the test backend, for handler and
// start-sequence tests.
#include <memory>

#include "context/config/default_window_icon.h"
#include "context/config/nalvio_config.h"
#include "shell/handlers.h"
#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/framework/builder.h"

namespace nalvio::shell_testing {

inline umbra::ApplicationContext shell_test_context() {
  umbra::ApplicationContext ctx;
  ctx.config = *context::make_app_config();
  ctx.config.plugins.clear();
  ctx.package_info = *context::make_package_info();
  ctx.default_window_icon = context::default_window_icon();
  return ctx;
}

// Builds an app with the shell's set-up step and window handler. The test
// backend stays reachable through `backend` after it is handed over.
struct ShellApp {
  std::shared_ptr<umbra::TestBackend> backend;
  std::unique_ptr<umbra::App> app;

  explicit ShellApp(std::function<void(umbra::TestBackend&)> configure = {}) {
    backend = std::make_shared<umbra::TestBackend>();
    if (configure) configure(*backend);
    umbra::Builder builder;
    builder.setup(setup_tray).on_window_event(on_main_window_event);
    auto built = builder.build(shell_test_context(), umbra::borrow_backend(backend));
    if (built) app = std::move(*built);
  }

  // Runs the loop; `script` runs on its first turn. Returns the exit code.
  int run(std::function<void(umbra::TestBackend&, umbra::AppHandle&)> script) {
    backend->on_loop_start = [this, script](umbra::TestBackend& b) {
      umbra::AppHandle h = app->handle();
      script(b, h);
    };
    return app->run();
  }
};

}  // namespace nalvio::shell_testing
