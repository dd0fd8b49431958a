#pragma once
// A fatal error of start-up: thrown on the main thread, caught by the
// process entry, reported on standard error and turned into exit code 101.
#include <stdexcept>
#include <string>

namespace umbra {

inline constexpr int kFatalExitCode = 101;

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// The one form of a fatal report on standard error.
void report_fatal(const std::string& message);

}  // namespace umbra
