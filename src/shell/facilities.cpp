/*
 * Creates the shell's three facilities by forwarding to umbra's factory functions; only the
 * single-instance facility takes an argument, the handler for a second launch.
 */
#include "shell/facilities.h"

#include "umbra/facilities/process/process_facility.h"
#include "umbra/facilities/single_instance/single_instance_facility.h"
#include "umbra/facilities/updater/updater_facility.h"

namespace nalvio {

std::unique_ptr<umbra::Facility> make_single_instance(SecondInstanceHandler handler) {
  return umbra::make_single_instance_facility(handler);
}
// Default options: the configuration's updater settings apply unchanged.
std::unique_ptr<umbra::Facility> make_updater() { return umbra::make_updater_facility(); }
std::unique_ptr<umbra::Facility> make_process() { return umbra::make_process_facility(); }

}  // namespace nalvio
