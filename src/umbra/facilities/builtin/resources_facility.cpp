/*
 * Provides the single "close" command, which releases a handle id in the calling web view's
 * resource table.
 */
#include "umbra/facilities/builtin/resources_facility.h"

#include <limits>

#include "umbra/app/invocation_args.h"
#include "umbra/app/resource_table.h"

namespace umbra {
namespace {

Result<Json> close_resource(Invocation& call) {
  auto rid = unsigned_arg(call, "rid");
  if (!rid) return rid.error();
  // The table is the calling web view's own: a page cannot close another's handles.
  if (*rid > std::numeric_limits<std::uint32_t>::max() ||
      !call.resources.close(static_cast<std::uint32_t>(*rid)))
    return make_error("resource id " + std::to_string(*rid) + " is invalid");
  return Json(nullptr);
}

class ResourcesFacility : public Facility {
 public:
  std::string_view name() const override { return "resources"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  std::vector<Command> commands_ = {{"close", close_resource}};
};

}  // namespace

std::unique_ptr<Facility> make_resources_facility() {
  return std::make_unique<ResourcesFacility>();
}

}  // namespace umbra
