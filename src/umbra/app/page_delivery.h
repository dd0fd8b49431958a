#pragma once
// Scripts for one page load of a window (see page_loads.h).
#include <cstdint>
#include <string>

#include "umbra/app/backend.h"

namespace umbra {

class Manager;

// Evaluates script in the window's page `page`, on the main thread (posted
// there from any other thread). Does nothing if, by the time it would run,
// the window shows another page or is gone: what was meant for a page that
// is gone never reaches the one after it.
void eval_in_page(Manager& manager, WindowId window, std::uint64_t page, std::string script);

}  // namespace umbra
