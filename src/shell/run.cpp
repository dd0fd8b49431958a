/*
 * Assembles the shell's builder with three plugins, the tray set-up and the window handler. It
 * then builds the application context on a dedicated thread with a named 8 MiB stack and waits for
 * it. Only after that does it create the backend and build and run the app. The thread and its
 * caller share a ContextThreadData on the caller's stack, which the caller reads only after
 * pthread_join. A thread that cannot start throws FatalError. A failed context is reported on the
 * thread and ends the process with kFatalExitCode. A failed build throws with the start-up prefix.
 */
#include "shell/run.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "context/build_app_context.h"
#include "shell/facilities.h"
#include "shell/handlers.h"
#include "umbra/core/fatal.h"

namespace nalvio {
namespace {

constexpr const char* kContextFailure =
    "the generated application context failed during its creation";
constexpr const char* kStartupFailure = "error while running the application";

// Filled by the caller and written by the context thread, which moves table out and leaves context
// empty on any failure.
struct ContextThreadData {
  const ContextBuilderFn* build;
  std::optional<context::EmbeddedFileTable> table;
  std::optional<umbra::ApplicationContext> context;
};

void* context_thread_body(void* p) {
  auto* data = static_cast<ContextThreadData*>(p);
  pthread_setname_np(pthread_self(), kContextThreadName);
  // Nothing leaves this thread but the context: failures are reported here.
  try {
    auto built = (*data->build)(std::move(*data->table));
    if (built) {
      data->context.emplace(std::move(*built));
    } else {
      umbra::report_fatal(std::string(kContextThreadName) + ": " + built.error().message);
    }
  } catch (const std::exception& e) {
    umbra::report_fatal(std::string(kContextThreadName) + ": " + e.what());
  } catch (...) {
    umbra::report_fatal(std::string(kContextThreadName) + ": unknown failure");
  }
  return nullptr;
}

}  // namespace

umbra::Builder make_shell_builder() {
  umbra::Builder builder;
  builder.plugin(make_single_instance(on_second_instance));
  builder.plugin(make_updater());
  builder.plugin(make_process());
  builder.setup(setup_tray);
  builder.on_window_event(on_main_window_event);
  return builder;
}

umbra::ApplicationContext build_context_on_thread(const StartPlatform& platform,
                                                  context::EmbeddedFileTable table) {
  ContextThreadData data{&platform.build_context, std::move(table), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int err = platform.create_thread(&thread, &attr, context_thread_body, &data);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    throw umbra::FatalError(std::string("unable to create thread with 8MiB stack: ") +
                            std::strerror(err) + " (os error " + std::to_string(err) + ")");
  }
  // Joining before reading data is what makes the context thread's writes visible here.
  pthread_join(thread, nullptr);
  if (!data.context) {
    umbra::report_fatal(kContextFailure);
    std::exit(umbra::kFatalExitCode);
  }
  return std::move(*data.context);
}

int run_with(const StartPlatform& platform) {
  umbra::Builder builder = make_shell_builder();
  context::EmbeddedFileTable table = platform.file_table();
  umbra::ApplicationContext ctx = build_context_on_thread(platform, std::move(table));
  auto app = builder.build(std::move(ctx), platform.make_backend());
  if (!app) throw umbra::FatalError(std::string(kStartupFailure) + ": " + app.error().message);
  return (*app)->run();
}

}  // namespace nalvio
