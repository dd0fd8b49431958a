#pragma once
// Reading a command's arguments, with the one error text the page receives
// when one is missing or of the wrong type:
//   invalid args `<name>` for command `<command>`: expected <what>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "umbra/app/invocation.h"
#include "umbra/core/result.h"

namespace umbra {

// A call's arguments and the command they were sent to.
struct CommandArgs {
  CommandArgs(const Invocation& call) : args(call.args), command(call.command) {}
  CommandArgs(const Json& args, std::string_view command) : args(args), command(command) {}
  const Json& args;
  std::string_view command;
};

Error invalid_arg(CommandArgs call, std::string_view name, std::string_view expected);

// The argument's value; nothing when it is absent or null.
const Json* find_arg(CommandArgs call, std::string_view name);

Result<std::string> string_arg(CommandArgs call, std::string_view name);
// Absent or null: nothing.
Result<std::optional<std::string>> optional_string_arg(CommandArgs call, std::string_view name);
// Absent or null: false.
Result<bool> optional_flag_arg(CommandArgs call, std::string_view name);
Result<std::vector<std::string>> string_list_arg(CommandArgs call, std::string_view name);
Result<double> number_arg(CommandArgs call, std::string_view name);
Result<std::uint64_t> unsigned_arg(CommandArgs call, std::string_view name);

}  // namespace umbra
