#include "umbra/framework/builder.h"

#include <fstream>
#include <iterator>

#include "umbra/app/manager.h"
#include "umbra/bridge/bridge.h"
#include "umbra/core/fatal.h"
#include "umbra/core/z85.h"
#include "umbra/facilities/builtin/builtin_facilities.h"

namespace umbra {
namespace {

// The process's arguments as the system holds them; the framework keeps
// them for restarts and reads nothing from them.
std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

Builder::Builder() {
  auto key = make_command_key();
  if (!key) throw FatalError(key.error().message);
  command_key_ = std::move(*key);
}

Builder& Builder::plugin(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  setup_ = std::move(setup);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_handlers_.push_back(std::move(handler));
  return *this;
}

std::vector<std::string> Builder::facility_names() const {
  std::vector<std::string> names;
  for (auto& f : facilities_) names.emplace_back(f->name());
  return names;
}

Result<std::unique_ptr<App>> Builder::build(ApplicationContext context,
                                            std::unique_ptr<Backend> backend) {
  auto manager = std::make_unique<Manager>(std::move(context), std::move(backend), command_key_,
                                           std::move(setup_), std::move(window_handlers_));
  manager->set_page_bridge(PageBridge{bridge_init_script(command_key_), dispatch_ipc});
  if (auto s = manager->create_runtime(); !s) return s.error();
  for (auto& f : make_builtin_facilities())
    if (auto s = manager->add_facility(std::move(f)); !s) return s.error();
  manager->snapshot_args(process_args());
  if (auto s = manager->add_facility(make_channel_facility()); !s) return s.error();
  for (auto& f : facilities_)
    if (auto s = manager->add_facility(std::move(f)); !s) return s.error();
  facilities_.clear();
  return std::make_unique<App>(std::move(manager));
}

App::App(std::unique_ptr<Manager> manager) : manager_(std::move(manager)) {}
App::~App() = default;
int App::run() { return manager_->run(); }
AppHandle App::handle() { return AppHandle(*manager_); }

}  // namespace umbra
