/*
 * Writes the fatal message to standard error and flushes it at once, before the process exits.
 */
#include "umbra/core/fatal.h"

#include <cstdio>

namespace umbra {

void report_fatal(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace umbra
