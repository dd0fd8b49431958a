#include "umbra/facilities/process/process_facility.h"

#include "umbra/app/app_handle.h"
#include "umbra/app/invocation.h"
#include "umbra/app/invocation_args.h"

namespace umbra {
namespace {

Result<Json> restart(Invocation& call) {
  // The event loop ends with the reserved restart code; the framework
  // then starts the executable again with this process's arguments.
  call.app.restart();
  return Json(nullptr);
}

Result<Json> exit(Invocation& call) {
  int code = 0;
  if (call.args.is_object() && call.args.contains("code")) {
    const Json& c = call.args["code"];
    // An unsigned number above the signed range would wrap when read as signed.
    if (!c.is_number_integer() || (c.is_number_unsigned() && c.get<std::uint64_t>() > INT32_MAX) ||
        c.get<std::int64_t>() < INT32_MIN || c.get<std::int64_t>() > INT32_MAX)
      return invalid_arg(call, "code", "a 32-bit integer");
    code = static_cast<int>(c.get<std::int64_t>());
  }
  call.app.exit(code);
  return Json(nullptr);
}

class ProcessFacility final : public Facility {
 public:
  std::string_view name() const override { return "process"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  std::vector<Command> commands_ = {{"restart", restart}, {"exit", exit}};
};

}  // namespace

std::unique_ptr<Facility> make_process_facility() { return std::make_unique<ProcessFacility>(); }

}  // namespace umbra
