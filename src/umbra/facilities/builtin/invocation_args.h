#pragma once
// Reading a command's arguments, with the error text the page receives when
// one is missing or of the wrong type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/app/invocation.h"
#include "umbra/core/result.h"

namespace umbra {

Error invalid_arg(const Invocation& call, std::string_view name, std::string_view expected);

Result<std::string> string_arg(const Invocation& call, std::string_view name);
Result<std::optional<std::string>> optional_string_arg(const Invocation& call,
                                                       std::string_view name);
Result<std::vector<std::string>> string_list_arg(const Invocation& call, std::string_view name);
Result<double> number_arg(const Invocation& call, std::string_view name);
Result<std::uint64_t> unsigned_arg(const Invocation& call, std::string_view name);

}  // namespace umbra
