#include "umbra/backends/gtk/relay_message.h"

#include <glib-object.h>

#include <string>

#include "umbra/bridge/ipc_call.h"

namespace umbra {
namespace {

// (text, limit) -> its length in UTF-16 code units, -1 for a value that is not
// a text, -2 for a text within the limit that holds a lone surrogate (which
// would not convert to UTF-8 whole). Reading a JavaScript string's length
// copies nothing.
constexpr const char* kMeasure =
    "(s, limit) => typeof s !== 'string' ? -1 : s.length > limit || s.isWellFormed() ? s.length "
    ": -2";

// The measuring function for the context WebKit delivers messages in (one per
// process, in practice), compiled once. Main thread only; kept for the life
// of the process.
JSCValue* measure_for(JSCContext* context) {
  static JSCContext* cached_context = nullptr;
  static JSCValue* cached = nullptr;
  if (context != cached_context) {
    if (cached) g_object_unref(cached);
    if (cached_context) g_object_unref(cached_context);
    cached_context = static_cast<JSCContext*>(g_object_ref(context));
    cached = jsc_context_evaluate(context, kMeasure, -1);
  }
  return cached;
}

enum class TextFault { kNone, kNotText, kTooLong, kLoneSurrogate };

// Takes the property `name` as UTF-8 if it is a text of at most `limit` code units.
TextFault take_text(JSCValue* object, const char* name, std::size_t limit, std::string& out) {
  JSCContext* context = jsc_value_get_context(object);
  JSCValue* measure = measure_for(context);
  JSCValue* text = jsc_value_object_get_property(object, name);
  JSCValue* length = measure ? jsc_value_function_call(measure, JSC_TYPE_VALUE, text, G_TYPE_DOUBLE,
                                                       static_cast<double>(limit), G_TYPE_NONE)
                             : nullptr;
  const double n = length && jsc_value_is_number(length) ? jsc_value_to_double(length) : -1;
  TextFault fault = n == -1                          ? TextFault::kNotText
                    : n == -2                        ? TextFault::kLoneSurrogate
                    : n > static_cast<double>(limit) ? TextFault::kTooLong
                                                     : TextFault::kNone;
  if (fault == TextFault::kNone) {
    char* utf8 = jsc_value_to_string(text);
    if (utf8) out = utf8;
    g_free(utf8);
    if (!utf8) fault = TextFault::kNotText;
  }
  if (length) g_object_unref(length);
  g_object_unref(text);
  // An exception the measure may have raised is of no further use.
  jsc_context_clear_exception(context);
  return fault;
}

}  // namespace

Result<IpcMessage> read_relay_message(JSCValue* value) {
  if (!value || !jsc_value_is_object(value)) return make_error("malformed message");
  IpcMessage message;
  switch (take_text(value, "body", kMaxIpcBodyBytes, message.body)) {
    case TextFault::kNone:
      break;
    case TextFault::kNotText:
      return make_error("malformed message");
    case TextFault::kTooLong:
      return make_error("invalid command call: message too large");
    case TextFault::kLoneSurrogate:
      return make_error("invalid command call: a text holds a lone surrogate");
  }
  switch (take_text(value, "frameUrl", kMaxFrameUrlLength, message.frame_url)) {
    case TextFault::kNone:
      break;
    case TextFault::kTooLong:
      return make_error("invalid command call: the page's address is too long");
    default:
      return make_error("malformed message");
  }
  return message;
}

}  // namespace umbra
