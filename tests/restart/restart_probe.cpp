// A small program on the framework with the real single-instance guard. Its
// first run asks for a restart; the copy that the restart starts must become
// the first instance (the guard was released) and sees the same arguments.
// With "--late" among the arguments, the restart is asked for only after the
// event loop has ended, which must start the program again all the same.
// With "--replaced", the first run waits for a line on standard input (the
// test replaces the executable meanwhile), and the second run also records
// which file it runs from and the name it was started under.
// usage: restart_probe RECORD_FILE [ARGS...]
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "context/config/nalvio_config.h"
#include "umbra/app/manager.h"
#include "umbra/backends/test/test_backend.h"
#include "umbra/facilities/single_instance/single_instance_facility.h"
#include "umbra/framework/builder.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string record = argv[1];
  bool restarted = std::ifstream(record).good();
  std::string args;
  bool late = false, replaced = false;
  for (int i = 2; i < argc; ++i) {
    args += std::string(" ") + argv[i];
    late = late || std::string(argv[i]) == "--late";
    replaced = replaced || std::string(argv[i]) == "--replaced";
  }
  if (restarted && replaced) {
    char exe[PATH_MAX] = {0};
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::ofstream(record, std::ios::app)
        << "image " << std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0) << " as "
        << argv[0] << "\n";
  }

  umbra::ApplicationContext ctx;
  ctx.config = *nalvio::context::make_app_config();
  ctx.config.identifier = "app.nalvio.desktop.restart-probe";
  ctx.config.plugins.clear();
  ctx.package_info = *nalvio::context::make_package_info();

  umbra::Builder builder;
  builder.plugin(umbra::make_single_instance_facility(
      [&](umbra::AppHandle&, std::vector<std::string>, std::string) {
        std::ofstream(record, std::ios::app) << "handed-over\n";
      }));
  auto backend = std::make_unique<umbra::TestBackend>();
  backend->on_loop_start = [&](umbra::TestBackend& b) {
    std::ofstream(record, std::ios::app) << (restarted ? "second" : "first") << args << "\n";
    if (replaced && !restarted) {
      std::string go;
      std::getline(std::cin, go);  // the executable has been replaced
    }
    if (restarted || late) {
      b.request_exit(0);
    } else {
      umbra::AppHandle(static_cast<umbra::Manager&>(*b.sink())).restart();
    }
  };
  auto app = builder.build(std::move(ctx), std::move(backend));
  if (!app) {
    std::cerr << app.error().message << "\n";
    return 101;
  }
  int code = (*app)->run();
  if (late && !restarted) (*app)->handle().restart();  // ends the process
  return code;
}
