#pragma once
// A running application on the test backend with the real grants, two
// windows ("main" and "other"), and a way to send page calls and wait for
// their answers.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"
#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/framework/builder.h"

namespace umbra::bridge_testing {

inline constexpr const char* kLocalPage = "nalvio://localhost/";

struct Answer {
  bool ok = false;
  std::string payload;
  int times = 0;  // how often the responder was called
};

class BridgeApp {
 public:
  explicit BridgeApp(std::vector<std::unique_ptr<Facility>> plugins = {},
                     std::optional<std::string> bundle_type = std::nullopt) {
    ApplicationContext context;
    context.config.bundle_type = std::move(bundle_type);
    context.config.product_name = "Nalvio";
    context.config.version = "1.153.0";
    context.config.identifier = "com.nalvio.desktop";
    context.config.origin = {"nalvio", "localhost"};
    WindowSettings main;
    main.title = "Nalvio";
    main.width = 1280;
    main.height = 800;
    WindowSettings other;
    other.label = "other";
    context.config.windows = {main, other};
    auto authority =
        nalvio::context::build_command_authority(nalvio::context::build_permission_catalogue());
    if (authority)
      context.authority = std::make_shared<const CommandAuthority>(std::move(*authority));

    Builder builder;
    for (auto& p : plugins) builder.plugin(std::move(p));
    // Like the shell: a close request hides the window instead.
    builder.on_window_event([this](WindowHandle& window, WindowEvent& event) {
      if (auto* close = std::get_if<CloseRequested>(&event)) {
        ++close_requests;
        close->prevent_close();
        (void)window.hide();
      }
    });
    key = builder.command_key();
    auto backend_owned = std::make_unique<TestBackend>();
    backend = backend_owned.get();
    auto built = builder.build(std::move(context), std::move(backend_owned));
    if (built) app = std::move(*built);
  }

  // Runs the event loop, calls body on its first turn, then ends the loop.
  void run(const std::function<void(TestBackend&, Manager&)>& body) {
    backend->on_loop_start = [this, body](TestBackend& b) {
      body(b, manager_of(app->handle()));
      b.request_exit(0);
    };
    app->run();
  }

  WindowId window(const std::string& label) const { return *backend->window_by_label(label); }
  WindowState& state(const std::string& label) { return backend->windows.at(window(label)).state; }

  std::string body(const std::string& cmd, const Json& args = Json::object()) const {
    return Json{{"id", 1}, {"cmd", cmd}, {"args", args}, {"key", key}}.dump();
  }

  // Sends one raw message and waits for its answer.
  Answer send(IpcMessage message, WindowId from) {
    return await([&](IpcResponder respond) {
      backend->deliver_ipc(from, std::move(message), std::move(respond));
    });
  }
  // Sends one text as a relay posts it and waits for its answer.
  Answer send_relay_text(const std::string& text, WindowId from) {
    return await(
        [&](IpcResponder respond) { backend->deliver_relay_text(from, text, std::move(respond)); });
  }

  Answer call(const std::string& cmd, const Json& args = Json::object(),
              const std::string& label = "main", const std::string& frame_url = kLocalPage) {
    return send(IpcMessage{body(cmd, args), frame_url}, window(label));
  }

  TestBackend* backend = nullptr;
  std::unique_ptr<App> app;
  std::string key;
  int close_requests = 0;

 private:
  template <class Deliver>
  Answer await(Deliver&& deliver) {
    auto answer = std::make_shared<Answer>();
    auto mu = std::make_shared<std::mutex>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    TestBackend* b = backend;
    deliver([answer, mu, done, b](bool ok, std::string payload) {
      {
        std::lock_guard lock(*mu);
        answer->ok = ok;
        answer->payload = std::move(payload);
        ++answer->times;
        *done = true;
      }
      // Wakes the loop, as a real backend's hand-back to the main thread would.
      b->post([] {});
    });
    backend->pump_until([&] { return done->load(); });
    std::lock_guard lock(*mu);
    return *answer;
  }
};

}  // namespace umbra::bridge_testing
