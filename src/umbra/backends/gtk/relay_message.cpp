#include "umbra/backends/gtk/relay_message.h"

#include <glib-object.h>

#include <string>

#include "umbra/bridge/ipc_call.h"

namespace umbra {
namespace {

// The check, message -> what is wrong with it (a Fault), in one call: reading
// a JavaScript string's length copies nothing, and a lone surrogate (which
// would not convert to UTF-8 whole) is looked for only within the limits.
enum Fault { kFine = 0, kNotText = 1, kBodyTooLong = 2, kAddressTooLong = 3, kLoneSurrogate = 4 };

std::string check_source() {
  return "(m) => {\n"
         "  const b = m.body, u = m.frameUrl;\n"
         "  if (typeof b !== 'string' || typeof u !== 'string') return 1;\n"
         "  if (b.length > " +
         std::to_string(kMaxIpcBodyBytes) +
         ") return 2;\n"
         "  if (u.length > " +
         std::to_string(kMaxFrameUrlLength) +
         ") return 3;\n"
         "  return b.isWellFormed() && u.isWellFormed() ? 0 : 4;\n"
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

bool take_text(JSCValue* message, const char* name, std::string& out) {
  JSCValue* text = jsc_value_object_get_property(message, name);
  char* utf8 = jsc_value_to_string(text);
  g_object_unref(text);
  if (!utf8) return false;
  out = utf8;
  g_free(utf8);
  return true;
}

}  // namespace

Result<IpcMessage> read_relay_message(JSCValue* value) {
  if (!value || !jsc_value_is_object(value)) return make_error("malformed message");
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
  IpcMessage message;
  if (!take_text(value, "body", message.body) || !take_text(value, "frameUrl", message.frame_url))
    return make_error("malformed message");
  return message;
}

}  // namespace umbra
