#include "umbra/app/facility.h"

namespace umbra {

Status Facility::initialize(AppHandle&, const Json&) { return ok_status(); }
void Facility::on_exit(AppHandle&) {}
std::optional<Result<Json>> Facility::invoke(Invocation&) { return std::nullopt; }

}  // namespace umbra
