#include "shell/facilities.h"

#include "umbra/facilities/single_instance/single_instance_facility.h"

namespace nalvio {
namespace {

class Placeholder : public umbra::Facility {
 public:
  explicit Placeholder(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<umbra::Facility> make_single_instance(SecondInstanceHandler handler) {
  return umbra::make_single_instance_facility(handler);
}
std::unique_ptr<umbra::Facility> make_updater() { return std::make_unique<Placeholder>("updater"); }
std::unique_ptr<umbra::Facility> make_process() { return std::make_unique<Placeholder>("process"); }

}  // namespace nalvio
