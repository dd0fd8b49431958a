#pragma once
#include <webkit2/webkit2.h>

namespace umbra {

// A diagnostic for start-up measurements: with UMBRA_REPORT_LOAD_FINISHED set
// in the environment, each finished page load is written to standard error
// as "load-finished <uri>". Off otherwise.
void report_load_finished_if_asked(WebKitWebView* view);

}  // namespace umbra
