#pragma once
// The start sequence: registrations, the application context built on a
// thread of its own, then the framework's build-and-run.
#include <pthread.h>

#include <functional>
#include <memory>

#include "context/embedded/embedded_file_table.h"
#include "umbra/app/application_context.h"
#include "umbra/app/backend.h"
#include "umbra/framework/builder.h"

namespace nalvio {

using ThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using ContextBuilderFn =
    std::function<umbra::Result<umbra::ApplicationContext>(context::EmbeddedFileTable)>;

// What the start sequence stands on; tests replace single pieces.
struct StartPlatform {
  std::function<std::unique_ptr<umbra::Backend>()> make_backend;
  ThreadCreateFn create_thread = &pthread_create;
  ContextBuilderFn build_context;
  std::function<context::EmbeddedFileTable()> file_table;
};
StartPlatform real_platform();

inline constexpr std::size_t kContextThreadStack = 0x800000;  // 8 MiB, reserved, not committed
inline constexpr const char* kContextThreadName = "gen-app-context";

// Steps 2 to 7: the builder with the shell's facilities and handlers.
umbra::Builder make_shell_builder();

// Builds the context on its own thread and waits for it. A thread that
// cannot be started is a fatal error; a failed context ends the process.
umbra::ApplicationContext build_context_on_thread(const StartPlatform& platform,
                                                  context::EmbeddedFileTable table);

// The whole sequence; returns the exit code for the caller to end the process with.
int run_with(const StartPlatform& platform);

// Never returns: the process ends inside it.
[[noreturn]] void run();

}  // namespace nalvio
