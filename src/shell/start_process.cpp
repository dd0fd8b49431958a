/*
 * Runs the main routine and returns 0 when it returns, or kFatalExitCode after reporting any
 * exception that escapes it.
 */
#include "shell/start_process.h"

#include "umbra/core/fatal.h"

namespace nalvio {

int start_process(int, char**, MainRoutine main_routine) {
  try {
    main_routine();
  } catch (const std::exception& e) {
    umbra::report_fatal(e.what());
    return umbra::kFatalExitCode;
  } catch (...) {
    umbra::report_fatal("unknown fatal error");
    return umbra::kFatalExitCode;
  }
  return 0;
}

}  // namespace nalvio
