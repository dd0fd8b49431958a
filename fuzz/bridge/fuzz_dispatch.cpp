// Calls with the right key and arbitrary arguments, through the whole
// dispatcher into the built-in facilities, on the test backend. The first
// byte picks the command; the rest is the "args" text. Every call must be
// answered, exactly once, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"
#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/framework/builder.h"

namespace {

using namespace umbra;

// The first input byte modulo 30 picks an entry; because 256 = 8 * 30 + 16, entries 0 to 15 are
// reached by nine byte values each and entries 16 to 29 by eight.
const char* const kCommands[] = {
    "plugin:window|title",
    "plugin:window|minimize",
    "plugin:window|toggle_maximize",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_maximized",
    "plugin:window|start_dragging",
    "plugin:window|monitor_from_point",
    "plugin:window|current_monitor",
    "plugin:window|inner_size",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:app|version",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|bundle_type",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:webview|webview_size",
    "plugin:webview|get_all_webviews",
    "plugin:resources|close",
    "plugin:__umbra|fetch_channel_data",
    "plugin:menu|new",
};

// One application on the test backend, with a single default window and the same permission
// catalogue and authority as the program, so calls meet the real permission checks.
struct Harness {
  Manager* manager = nullptr;
  WindowId main = 0;
  std::unique_ptr<App> app;

  Harness() {
    ApplicationContext context;
    context.config.identifier = "com.example.fuzz";
    context.config.windows = {WindowSettings{}};
    auto authority =
        nalvio::context::build_command_authority(nalvio::context::build_permission_catalogue());
    context.authority = std::make_shared<const CommandAuthority>(std::move(*authority));
    Builder builder;
    auto backend = std::make_unique<TestBackend>();
    // The raw pointer is taken before the backend is moved into the builder, and is used
    // afterwards to look up the window created on ready.
    TestBackend* b = backend.get();
    auto built = builder.build(std::move(context), std::move(backend));
    app = std::move(*built);
    manager = &manager_of(app->handle());
    manager->on_ready();  // creates "main" without running the loop
    // The id of the window created on ready; every call is sent as if from this window.
    main = *b->window_by_label("main");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the application is built once per process and shared by every input.
  static Harness h;
  // Empty input is skipped because the first byte is needed to pick the command.
  if (size == 0) return 0;
  const char* cmd = kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])];
  // The remaining bytes go in unchecked, so the body is often not valid JSON and the parser's
  // error path is exercised too.
  std::string args(reinterpret_cast<const char*>(data + 1), size - 1);
  // The manager's own command key is used so that calls get past the key check and reach the
  // command.
  std::string body = std::string(R"({"id":1,"cmd":")") + cmd + R"(","key":")" +
                     h.manager->command_key() + R"(","args":)" + args + "}";
  // The counter and the promise are held by shared_ptr so the callback can still use them after
  // this function returns.
  auto answers = std::make_shared<std::atomic<int>>(0);
  auto done = std::make_shared<std::promise<void>>();
  h.manager->on_ipc_message(h.main, IpcMessage{body, "nalvio://localhost/"},
                            [answers, done](bool, std::string) {
                              // Only the first answer sets the promise; calling set_value a second
                              // time would throw.
                              if (answers->fetch_add(1) == 0) done->set_value();
                            });
  // Blocks until the first answer arrives, so a call that is never answered shows up as a hang.
  done->get_future().wait();
  // A count other than 1 means more answers were delivered before this load; the trap reports
  // that.
  if (answers->load() != 1) __builtin_trap();
  return 0;
}
