#include "umbra/bridge/ipc_call.h"

#include "umbra/core/json_nesting.h"

namespace umbra {
namespace {

// Why a body did not parse, in the page's terms. The parser names the two
// faults of the text itself; everything else is a syntax error.
const char* unparsed_reason(std::string_view parser_message) {
  if (parser_message.find("surrogate") != std::string_view::npos)
    return "a text holds a lone surrogate";
  if (parser_message.find("UTF-8") != std::string_view::npos) return "not valid UTF-8";
  return "not JSON";
}

}  // namespace

Result<IpcCall> parse_ipc_call(std::string_view body) {
  if (body.size() > kMaxIpcBodyBytes) return make_error("invalid command call: message too large");
  if (json_nesting_depth(body) > kMaxIpcNesting)
    return make_error("invalid command call: nested too deeply");
  Json doc;
  try {
    doc = Json::parse(body.begin(), body.end());
  } catch (const Json::parse_error& e) {
    return make_error(std::string("invalid command call: ") + unparsed_reason(e.what()));
  } catch (const Json::out_of_range&) {
    // 1e400 is JSON to the page (Infinity) but no double here.
    return make_error("invalid command call: a number is out of range");
  }
  if (!doc.is_object()) return make_error("invalid command call: not a JSON object");

  IpcCall call;
  auto id = doc.find("id");
  if (id == doc.end() || !id->is_number_unsigned())
    return make_error("invalid command call: missing callback id");
  call.id = id->get<std::uint64_t>();

  auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string())
    return make_error("invalid command call: missing command name");
  call.cmd = cmd->get<std::string>();
  if (call.cmd.empty()) return make_error("invalid command call: missing command name");

  auto key = doc.find("key");
  if (key != doc.end() && key->is_string()) call.key = key->get<std::string>();

  auto args = doc.find("args");
  if (args == doc.end() || args->is_null()) {
    call.args = Json::object();
  } else if (args->is_object()) {
    call.args = std::move(*args);
  } else {
    return make_error("invalid command call: arguments must be an object");
  }
  return call;
}

}  // namespace umbra
