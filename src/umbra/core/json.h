#pragma once
#include <nlohmann/json.hpp>

namespace umbra {
// Insertion-ordered, so objects keep the member order they were built or received in.
using Json = nlohmann::ordered_json;
}  // namespace umbra
