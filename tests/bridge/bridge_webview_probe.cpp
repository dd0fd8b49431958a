// The real bridge in a real web view: the framework with the GTK backend,
// the real grants plus a test facility "e2e", and a test page that runs the
// cases through the page library and reports what it saw.
//
//   bridge_webview_probe --frame=URL [--bench=N] [--gap=N]
// Prints "REPORT <json>" once the page has reported, then ends with 0.
// --gap=N runs only N rounds of the main-loop gap measurement.
//   bridge_webview_probe --app-page
// Shows the web application's own page in an undecorated window, as the
// program does, and runs until it is killed (for the title bar test).
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "context/permissions/build_command_authority.h"
#include "context/permissions/nalvio_permission_catalogue.h"
#include "umbra/app/invocation_args.h"
#include "umbra/app/manager.h"
#include "umbra/backends/gtk/gtk_backend.h"
#include "umbra/framework/builder.h"

namespace {

using namespace umbra;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files from the test's pages first, then from the web build output.
class DirectorySource : public AppFileSource {
 public:
  DirectorySource(std::string index) : index_(std::move(index)) {}
  void on_setup(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> open_file(std::string_view key) const override {
    std::optional<std::string> text;
    if (key == "/index.html") text = index_;
    if (!text && key.find("..") == std::string_view::npos)
      text = read_file(std::string(BRIDGE_WEB_BUILD) + std::string(key));
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
  }
  std::vector<FileView> list_files() const override { return {}; }
  std::vector<ContentHash> content_hashes_for(std::string_view) const override { return {}; }

 private:
  std::string index_;
};

// The main loop's largest gap: a 5 ms timer on the main thread notes the
// longest time between two of its ticks since the last reset.
std::atomic<gint64> g_last_tick{0};
std::atomic<gint64> g_largest_gap{0};

gboolean tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  const gint64 gap = now - g_last_tick.exchange(now);
  if (gap > g_largest_gap) g_largest_gap = gap;
  return G_SOURCE_CONTINUE;
}

class E2eFacility : public Facility {
 public:
  std::string_view name() const override { return "e2e"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  static Result<Json> serve(Invocation& call) {
    if (call.command == "stream") {
      auto it = call.args.find("onEvent");
      auto count = unsigned_arg(call, "count");
      if (it == call.args.end() || !count) return Result<Json>(make_error("stream: bad arguments"));
      auto channel = call.app.make_channel(call.caller, *it);
      if (!channel) return Result<Json>(channel.error());
      for (std::uint64_t i = 0; i < *count; ++i) channel->send(Json{{"n", i}});
      return Result<Json>(Json(nullptr));
    }
    if (call.command == "gap_reset") {
      g_last_tick = g_get_monotonic_time();
      g_largest_gap = 0;
      return Result<Json>(Json(nullptr));
    }
    if (call.command == "gap") return Result<Json>(Json(g_largest_gap.load() / 1000.0));
    if (call.command == "report") {
      auto it = call.args.find("results");
      std::printf("REPORT %s\n", (it == call.args.end() ? Json(nullptr) : *it)
                                     .dump(-1, ' ', false, Json::error_handler_t::replace)
                                     .c_str());
      std::fflush(stdout);
      call.app.exit(0);
      return Result<Json>(Json(nullptr));
    }
    return Result<Json>(make_error("Command " + call.command + " not found"));
  }
  std::vector<Command> commands_ = {
      {"stream", serve}, {"gap_reset", serve}, {"gap", serve}, {"report", serve}};
};

// The real grants, plus the test facility's two commands for the main window's own pages.
std::shared_ptr<const CommandAuthority> authority() {
  auto real =
      nalvio::context::build_command_authority(nalvio::context::build_permission_catalogue());
  if (!real) return nullptr;
  GrantTable grants = real->grants();
  CommandGrant grant;
  grant.windows.push_back(*LabelPattern::compile("main"));
  grant.origin = LocalOrigin{};
  for (const char* command : {"report", "stream", "gap_reset", "gap"})
    grants[std::string("plugin:e2e|") + command] = {grant};
  return std::make_shared<const CommandAuthority>(nalvio::context::build_permission_catalogue(),
                                                  std::move(grants), DenyTable{},
                                                  CommandScopeTable{}, GlobalScopeTable{}, false);
}

void replace(std::string& text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

int main(int argc, char** argv) {
  std::string frame, bench = "0", gap = "0";
  bool app_page = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--app-page") app_page = true;
    if (a.rfind("--frame=", 0) == 0) frame = a.substr(8);
    if (a.rfind("--bench=", 0) == 0) bench = a.substr(8);
    if (a.rfind("--gap=", 0) == 0) gap = a.substr(6);
  }
  auto page = read_file(app_page ? std::string(BRIDGE_WEB_BUILD) + "/index.html"
                                 : std::string(BRIDGE_TEST_PAGES) + "/index.html");
  if (!page) {
    std::fprintf(stderr, "test page missing\n");
    return 2;
  }
  replace(*page, "@FRAME_URL@", frame);
  replace(*page, "@BENCH@", bench);
  replace(*page, "@GAP@", gap);

  ApplicationContext context;
  context.config.product_name = "Nalvio";
  context.config.version = "1.153.0";
  context.config.identifier = "com.nalvio.bridge-test";
  context.config.origin = {"nalvio", "localhost"};
  WindowSettings main;
  main.title = "Nalvio";
  main.width = app_page ? 1280 : 1024;
  main.height = app_page ? 800 : 700;
  main.decorations = !app_page;
  context.config.windows = {main};
  context.authority = authority();
  context.assets = std::make_shared<DirectorySource>(*page);

  Builder builder;
  builder.plugin(std::make_unique<E2eFacility>());
  builder.on_window_event([](WindowHandle& window, WindowEvent& event) {
    if (auto* close = std::get_if<CloseRequested>(&event)) {
      close->prevent_close();
      (void)window.hide();
    }
  });
  auto app = builder.build(std::move(context), make_gtk_backend());
  if (!app) {
    std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
    return 2;
  }
  g_last_tick = g_get_monotonic_time();
  g_timeout_add(5, tick, nullptr);
  return (*app)->run();
}
