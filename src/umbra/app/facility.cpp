/*
 * The default hooks do nothing and succeed. invoke scans the command table in order and runs the
 * first entry whose name matches.
 */
#include "umbra/app/facility.h"

#include "umbra/app/invocation.h"

namespace umbra {

Status Facility::initialize(AppHandle&, const Json&) { return ok_status(); }
void Facility::on_exit(AppHandle&) {}

std::optional<Result<Json>> Facility::invoke(Invocation& call) const {
  for (const Command& c : commands())
    if (c.name == call.command) return c.run(call);
  return std::nullopt;
}

}  // namespace umbra
