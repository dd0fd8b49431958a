/*
 * Reads the headers, timeout and resource-id arguments that several updater commands share, and
 * turns bad input into the framework's invalid-argument errors. Headers may come as an object or
 * as a list of [name, value] pairs. In either form, each name must be a token and each value free
 * of control characters other than tab, so one argument cannot yield extra header lines. An absent
 * headers or timeout argument means the default; an absent rid is an error.
 */
#include "umbra/facilities/updater/updater_args.h"

#include <algorithm>

namespace umbra::updater {
namespace {

// A token: libcurl copies names and values into the request as they are, so a
// line break or a colon would let one header become several.
bool valid_header_name(std::string_view name) {
  // Allowed punctuation besides letters and digits; colon, space and other separators are not
  // among it.
  static constexpr std::string_view kPunct = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kPunct.find(c) != std::string_view::npos;
  });
}

bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Tab is the only control byte kept, and CR, LF, NUL and DEL are refused; bytes at 0x80 and
    // above pass, so UTF-8 text is allowed.
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

Status check_header(CommandArgs call, const std::string& name, const std::string& value) {
  if (!valid_header_name(name)) return invalid_arg(call, "headers", "valid header names");
  if (!valid_header_value(value))
    return invalid_arg(call, "headers", "header values without control characters");
  return ok_status();
}

}  // namespace

Result<HeaderList> read_headers(CommandArgs call) {
  HeaderList out;
  const Json* h = find_arg(call, "headers");
  // An absent headers argument gives an empty list, not an error.
  if (!h) return out;
  if (h->is_object()) {
    for (auto it = h->begin(); it != h->end(); ++it) {
      // In the object form, each value must be a string; headers keep the object's iteration
      // order.
      if (!it.value().is_string()) return invalid_arg(call, "headers", "texts as header values");
      if (auto s = check_header(call, it.key(), it.value().get_ref<const std::string&>()); !s)
        return s.error();
      out.emplace_back(it.key(), it.value().get<std::string>());
    }
    return out;
  }
  if (!h->is_array()) return invalid_arg(call, "headers", "a list of [name, value] pairs");
  for (const Json& pair : *h) {
    // Each element must be an array of exactly two strings.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return invalid_arg(call, "headers", "a list of [name, value] pairs");
    if (auto s = check_header(call, pair[0].get_ref<const std::string&>(),
                              pair[1].get_ref<const std::string&>());
        !s)
      return s.error();
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

Result<std::optional<std::chrono::milliseconds>> read_timeout(CommandArgs call) {
  const Json* t = find_arg(call, "timeout");
  if (!t) return std::optional<std::chrono::milliseconds>();
  // The negated comparison also refuses NaN, because every comparison with NaN is false.
  if (!t->is_number() || !(t->get<double>() >= 0))
    return invalid_arg(call, "timeout", "a number of milliseconds");
  // The cast truncates toward zero, so 1.9 becomes 1 ms; the cap keeps the conversion within int64
  // range.
  double ms = std::min(t->get<double>(), 1e15);  // beyond any wait anyone means
  return std::optional<std::chrono::milliseconds>(
      std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

Result<std::uint32_t> read_rid(CommandArgs call, const char* key) {
  const Json* v = find_arg(call, key);
  if (!v) return make_error(std::string("missing required argument `") + key + "`");
  // Only integers from 0 to 4294967295 are accepted; a fractional or negative id is refused.
  if (!v->is_number_integer() || v->get<std::int64_t>() < 0 || v->get<std::int64_t>() > UINT32_MAX)
    return invalid_arg(call, key, "a resource id");
  return static_cast<std::uint32_t>(v->get<std::int64_t>());
}

}  // namespace umbra::updater
