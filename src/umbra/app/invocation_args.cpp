/*
 * Reads typed arguments out of a command call's JSON, returning an error that names the argument,
 * the command and what was expected. Required readers reject a missing or wrongly typed value,
 * including null. Optional readers treat a missing key and null alike as not given.
 */
#include "umbra/app/invocation_args.h"

namespace umbra {
namespace {

// Arguments that are not a JSON object have no named members, so every lookup on them fails.
const Json* find(CommandArgs call, std::string_view name) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(name);
  return it == call.args.end() ? nullptr : &*it;
}

}  // namespace

Error invalid_arg(CommandArgs call, std::string_view name, std::string_view expected) {
  return make_error("invalid args `" + std::string(name) + "` for command `" +
                    std::string(call.command) + "`: expected " + std::string(expected));
}

const Json* find_arg(CommandArgs call, std::string_view name) {
  const Json* v = find(call, name);
  // An explicit null counts as not given, so optional readers cannot tell it apart from a missing
  // key.
  return v && !v->is_null() ? v : nullptr;
}

Result<std::string> string_arg(CommandArgs call, std::string_view name) {
  const Json* v = find(call, name);
  if (!v || !v->is_string()) return invalid_arg(call, name, "a string");
  return v->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(CommandArgs call, std::string_view name) {
  const Json* v = find_arg(call, name);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return invalid_arg(call, name, "a string");
  return std::optional<std::string>(v->get<std::string>());
}

Result<bool> optional_flag_arg(CommandArgs call, std::string_view name) {
  const Json* v = find_arg(call, name);
  // A flag that is not given reads as false.
  if (!v) return false;
  if (!v->is_boolean()) return invalid_arg(call, name, "true or false");
  return v->get<bool>();
}

Result<std::vector<std::string>> string_list_arg(CommandArgs call, std::string_view name) {
  const Json* v = find(call, name);
  if (!v || !v->is_array()) return invalid_arg(call, name, "a list of strings");
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const Json& item : *v) {
    // One non-string element rejects the whole list, with the same message as a wrong outer type.
    if (!item.is_string()) return invalid_arg(call, name, "a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<double> number_arg(CommandArgs call, std::string_view name) {
  const Json* v = find(call, name);
  if (!v || !v->is_number()) return invalid_arg(call, name, "a number");
  return v->get<double>();
}

Result<std::uint64_t> unsigned_arg(CommandArgs call, std::string_view name) {
  const Json* v = find(call, name);
  // Only numbers the JSON type reports as unsigned pass, so a negative value is rejected.
  if (!v || !v->is_number_unsigned()) return invalid_arg(call, name, "a non-negative integer");
  return v->get<std::uint64_t>();
}

}  // namespace umbra
