#pragma once
// A facility is a named group of commands plus hooks into the application's
// life: initialised once during the build, told when the application exits.
#include <optional>
#include <string>
#include <string_view>

#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra {

class AppHandle;
struct Invocation;

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  // settings: the facility's entry of the configuration, or null when it has none.
  virtual Status initialize(AppHandle& app, const Json& settings);
  virtual void on_exit(AppHandle& app);
  // std::nullopt when the facility does not serve that command. Runs on a
  // worker thread; work that touches a window goes through AppHandle.
  virtual std::optional<Result<Json>> invoke(Invocation& call);
};

}  // namespace umbra
