#include "umbra/facilities/builtin/builtin_facilities.h"

#include <string>

namespace umbra {
namespace {

class NamedFacility : public Facility {
 public:
  explicit NamedFacility(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Facility>> make_builtin_facilities() {
  std::vector<std::unique_ptr<Facility>> out;
  for (const char* n : {"path", "event", "window", "webview", "app", "resources", "image", "menu", "tray"})
    out.push_back(std::make_unique<NamedFacility>(n));
  return out;
}

std::unique_ptr<Facility> make_channel_facility() { return std::make_unique<NamedFacility>("__umbra"); }

}  // namespace umbra
