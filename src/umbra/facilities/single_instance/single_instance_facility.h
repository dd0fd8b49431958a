#pragma once
// The "single-instance" facility: the first launch holds the guard and
// listens; a later launch hands its working directory and arguments to it
// and ends with exit code 0 during its build, before any window or tray icon
// exists. Hand-overs reach the handler on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "umbra/app/facility.h"

namespace umbra {

using SecondInstanceHandler =
    std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Facility> make_single_instance_facility(SecondInstanceHandler handler);

}  // namespace umbra
