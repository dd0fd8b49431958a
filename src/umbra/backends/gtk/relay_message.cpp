#include "umbra/backends/gtk/relay_message.h"

#include <glib-object.h>

#include <cstring>
#include <string>

#include "umbra/core/json.h"

namespace umbra {
namespace {

// The check, message -> what is wrong with it (a Fault), in one call: reading
// a JavaScript string's length copies nothing, and a lone surrogate (which
// would not convert to UTF-8 whole) is looked for only within the limits.
enum Fault { kFine = 0, kNotText = 1, kBodyTooLong = 2, kAddressTooLong = 3, kLoneSurrogate = 4 };

std::string check_source() {
  const std::string url_limit = std::to_string(kMaxFrameUrlLength);
  const std::string body_limit = std::to_string(kMaxIpcBodyBytes);
  const std::string separator = Json(std::string(1, kRelaySeparator)).dump();
  return "(m) => {\n"
         "  if (typeof m !== 'string') return 1;\n"
         "  if (m.length > " +
         url_limit + " + 1 + " + body_limit +
         ") return 2;\n"
         "  const cut = m.indexOf(" +
         separator +
         ", 0);\n"
         "  if (cut < 0 || cut > " +
         url_limit +
         ") return cut < 0 ? 1 : 3;\n"
         "  if (m.length - cut - 1 > " +
         body_limit +
         ") return 2;\n"
         "  return m.isWellFormed() ? 0 : 4;\n"
         "}";
}

// The check for the context WebKit delivers messages in (one per process,
// in practice), compiled once. Main thread only; kept for the life of the
// process.
JSCValue* check_for(JSCContext* context) {
  static JSCContext* cached_context = nullptr;
  static JSCValue* cached = nullptr;
  if (context != cached_context) {
    if (cached) g_object_unref(cached);
    if (cached_context) g_object_unref(cached_context);
    cached_context = static_cast<JSCContext*>(g_object_ref(context));
    const std::string source = check_source();
    cached = jsc_context_evaluate(context, source.c_str(), static_cast<gssize>(source.size()));
  }
  return cached;
}

int fault_of(JSCValue* message) {
  JSCContext* context = jsc_value_get_context(message);
  JSCValue* check = check_for(context);
  if (!check) return kNotText;
  JSCValue* answer = jsc_value_function_call(check, JSC_TYPE_VALUE, message, G_TYPE_NONE);
  const int fault = answer && jsc_value_is_number(answer) ? jsc_value_to_int32(answer) : kNotText;
  if (answer) g_object_unref(answer);
  // An exception the check may have raised is of no further use.
  jsc_context_clear_exception(context);
  return fault;
}

}  // namespace

Result<IpcMessage> read_relay_message(JSCValue* value) {
  if (!value) return make_error("malformed message");
  switch (fault_of(value)) {
    case kFine:
      break;
    case kBodyTooLong:
      return make_error("invalid command call: message too large");
    case kAddressTooLong:
      return make_error("invalid command call: the page's address is too long");
    case kLoneSurrogate:
      return make_error("invalid command call: a text holds a lone surrogate");
    default:
      return make_error("malformed message");
  }
  char* text = jsc_value_to_string(value);
  if (!text) return make_error("malformed message");
  std::optional<IpcMessage> message = split_relay_text(text);
  g_free(text);
  if (!message) return make_error("malformed message");
  return std::move(*message);
}

}  // namespace umbra
