// The real program with one change: the main window opens the page named by
// its first argument, so that a client-side route can be loaded as a reload
// would load it. usage: route_probe PAGE
#include <cstdlib>
#include <string>

#include "shell/run.h"
#include "shell/start_process.h"

namespace {
std::string g_page;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_page = argv[1];
  return nalvio::start_process(argc, argv, [] {
    nalvio::StartPlatform p = nalvio::real_platform();
    auto build = p.build_context;
    p.build_context = [build](nalvio::context::EmbeddedFileTable t) {
      auto ctx = build(std::move(t));
      if (ctx) ctx->config.windows[0].url = g_page;
      return ctx;
    };
    std::exit(nalvio::run_with(p));
  });
}
