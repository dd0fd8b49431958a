/*
 * Reads a command's arguments from a JSON object. Each reader returns the value, a default when
 * the key is absent, or an error naming the key and the form expected. A missing or null key, or
 * args that are not an object, counts as absent. Only read_rid refuses absence.
 */
#include "umbra/facilities/updater/command_args.h"

#include <algorithm>

namespace umbra::updater {
namespace {

// A null value is treated exactly like a missing key.
const Json* arg(const Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

Error invalid(const char* key, const char* expected) {
  return make_error(std::string("invalid argument `") + key + "`: expected " + expected);
}

}  // namespace

Result<HeaderList> read_headers(const Json& args) {
  HeaderList out;
  const Json* h = arg(args, "headers");
  if (!h) return out;
  // Two shapes are accepted: an object mapping names to texts, or a list of [name, value] pairs.
  if (h->is_object()) {
    for (auto it = h->begin(); it != h->end(); ++it) {
      if (!it.value().is_string()) return invalid("headers", "texts as header values");
      out.emplace_back(it.key(), it.value().get<std::string>());
    }
    return out;
  }
  if (!h->is_array()) return invalid("headers", "a list of [name, value] pairs");
  for (const Json& pair : *h) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return invalid("headers", "a list of [name, value] pairs");
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

Result<std::optional<std::chrono::milliseconds>> read_timeout(const Json& args) {
  const Json* t = arg(args, "timeout");
  if (!t) return std::optional<std::chrono::milliseconds>();
  // Written as a negated >= so that a NaN is refused just as a negative is.
  if (!t->is_number() || !(t->get<double>() >= 0)) return invalid("timeout", "a number of milliseconds");
  // The clamp keeps the cast to a 64-bit integer in range.
  double ms = std::min(t->get<double>(), 1e15);  // beyond any wait anyone means
  return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
}

Result<std::optional<std::string>> read_text(const Json& args, const char* key) {
  const Json* v = arg(args, key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return invalid(key, "a text");
  return std::optional<std::string>(v->get<std::string>());
}

Result<bool> read_flag(const Json& args, const char* key) {
  const Json* v = arg(args, key);
  if (!v) return false;
  if (!v->is_boolean()) return invalid(key, "true or false");
  return v->get<bool>();
}

Result<std::uint32_t> read_rid(const Json& args, const char* key) {
  const Json* v = arg(args, key);
  if (!v) return make_error(std::string("missing required argument `") + key + "`");
  // Only 0 through UINT32_MAX pass, so 4294967296 is refused rather than wrapping to 0.
  if (!v->is_number_integer() || v->get<std::int64_t>() < 0 || v->get<std::int64_t>() > UINT32_MAX)
    return invalid(key, "a resource id");
  return static_cast<std::uint32_t>(v->get<std::int64_t>());
}

}  // namespace umbra::updater
