#pragma once
// The three facilities the shell registers, in registration order.
#include <memory>
#include <string>
#include <vector>

#include "umbra/app/app_handle.h"
#include "umbra/app/facility.h"

namespace nalvio {

using SecondInstanceHandler = void (*)(umbra::AppHandle&, std::vector<std::string>, std::string);

std::unique_ptr<umbra::Facility> make_single_instance(SecondInstanceHandler handler);
std::unique_ptr<umbra::Facility> make_updater();
std::unique_ptr<umbra::Facility> make_process();

}  // namespace nalvio
