// The real program with what the shutdown cases need changed: the update
// endpoint is the one given (the local test server's certificate is not
// checked), the main window opens the given page, and pages reach the test
// through a few paths of the application's own origin:
//   /__probe/calls.html      the calls page (tests/e2e/pages/calls.html)
//   /__probe/ready/<text>    writes "READY <text>" on standard output
//   /__probe/restart-once    "yes" if TOKEN_FILE exists (it is removed), else "no"
//   /__probe/fatal           makes a handler on the main thread fail
// usage: shutdown_probe ENDPOINT PAGE [TOKEN_FILE]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "shell/run.h"
#include "shell/start_process.h"
#include "umbra/app/app_handle.h"
#include "umbra/assets/app_file_source.h"

#ifndef SHUTDOWN_PROBE_PAGES
#error SHUTDOWN_PROBE_PAGES must name the folder that holds the probe pages
#endif

namespace {

std::string g_endpoint, g_page, g_token;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class ProbeFiles : public umbra::AppFileSource {
 public:
  explicit ProbeFiles(std::shared_ptr<umbra::AppFileSource> real) : real_(std::move(real)) {}

  void on_setup(umbra::AppHandle& app) override {
    {
      std::lock_guard lock(mu_);
      app_.emplace(app);
    }
    real_->on_setup(app);
  }

  std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const override {
    if (key == "/__probe/calls.html") {
      std::ifstream in(std::string(SHUTDOWN_PROBE_PAGES) + "/calls.html", std::ios::binary);
      return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    if (key.starts_with("/__probe/ready/")) {
      std::printf("READY %s\n", std::string(key.substr(15)).c_str());
      std::fflush(stdout);
      return bytes("ok");
    }
    if (key == "/__probe/restart-once") {
      bool once = !g_token.empty() && std::remove(g_token.c_str()) == 0;
      return bytes(once ? "yes" : "no");
    }
    if (key == "/__probe/fatal") {
      std::lock_guard lock(mu_);
      if (app_) app_->post([] { throw std::runtime_error("the probe's handler failed"); });
      return bytes("ok");
    }
    return real_->open_file(key);
  }
  std::vector<umbra::FileView> list_files() const override { return real_->list_files(); }
  std::vector<umbra::ContentHash> content_hashes_for(std::string_view key) const override {
    return real_->content_hashes_for(key);
  }

 private:
  std::shared_ptr<umbra::AppFileSource> real_;
  mutable std::mutex mu_;
  mutable std::optional<umbra::AppHandle> app_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  g_endpoint = argv[1];
  g_page = argv[2];
  if (argc > 3) g_token = argv[3];
  return nalvio::start_process(argc, argv, [] {
    nalvio::StartPlatform p = nalvio::real_platform();
    auto build = p.build_context;
    p.build_context = [build](nalvio::context::EmbeddedFileTable t) {
      auto ctx = build(std::move(t));
      if (!ctx) return ctx;
      ctx->config.windows[0].url = g_page;
      umbra::Json& updater = ctx->config.plugins["updater"];
      updater["endpoints"] = umbra::Json::array({g_endpoint});
      updater["dangerousAcceptInvalidCerts"] = true;
      updater["dangerousAcceptInvalidHostnames"] = true;
      ctx->assets = std::make_shared<ProbeFiles>(ctx->assets);
      return ctx;
    };
    std::exit(nalvio::run_with(p));
  });
}
