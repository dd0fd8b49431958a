#pragma once
// A facility is a named group of commands plus hooks into the application's
// life: initialised once during the build, told when the application exits.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/core/json.h"
#include "umbra/core/result.h"

namespace umbra {

class AppHandle;
struct Invocation;

// One command a facility serves: the name the page calls it by, and what
// runs it. Each facility declares its commands once, as a table of these.
struct Command {
  std::string_view name;
  std::function<Result<Json>(Invocation&)> run;
};

class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  // settings: the facility's entry of the configuration, or null when it has none.
  virtual Status initialize(AppHandle& app, const Json& settings);
  virtual void on_exit(AppHandle& app);
  // The commands the facility serves; none by default.
  virtual std::span<const Command> commands() const { return {}; }
  // std::nullopt when the facility does not serve that command. Runs on a
  // worker thread; work that touches a window goes through AppHandle.
  std::optional<Result<Json>> invoke(Invocation& call) const;
};

}  // namespace umbra
