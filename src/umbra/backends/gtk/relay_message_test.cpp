#include "umbra/backends/gtk/relay_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "umbra/bridge/ipc_call.h"

// JavaScriptCore keeps some of its own allocations referenced only from its
// garbage-collected heap, which the leak checker does not scan.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace umbra {
namespace {

struct Case {
  std::string script;  // evaluates to the message as the relay posts it
  std::optional<std::string> body;
  std::string error_or_frame;  // the frame address taken, or the error without a body
};

TEST(RelayMessage, TakesTextsWithinTheLimitsAndRefusesTheRest) {
  const std::string limit = std::to_string(kMaxIpcBodyBytes);
  const std::string url_limit = std::to_string(kMaxFrameUrlLength);
  const std::string too_large = "invalid command call: message too large";
  const std::string malformed = "malformed message";
  const std::string own = "nalvio://localhost/";
  const std::string from_own = "'" + own + "\\n' + ";
  const std::vector<Case> cases = {
      {from_own + R"('{"id":1}')", R"({"id":1})", own},
      // Only the first line feed separates; the body may hold more.
      {from_own + R"('caf\u00e9 \u{1F600}\nsecond line')",
       "caf\xc3\xa9 \xf0\x9f\x98\x80\nsecond line", own},
      {from_own + "'x'.repeat(" + limit + ")", std::string(kMaxIpcBodyBytes, 'x'), own},
      {"'u'.repeat(" + url_limit + ") + '\\n{}'", "{}", std::string(kMaxFrameUrlLength, 'u')},
      {from_own + "'x'.repeat(" + limit + " + 1)", std::nullopt, too_large},
      // The lengths are looked at before anything else.
      {from_own + "'\\ud800'.repeat(" + limit + " + 1)", std::nullopt, too_large},
      {from_own + R"('a\ud800b')", std::nullopt,
       "invalid command call: a text holds a lone surrogate"},
      {"'u'.repeat(" + url_limit + " + 1) + '\\n{}'", std::nullopt,
       "invalid command call: the page's address is too long"},
      {"'no line feed'", std::nullopt, malformed},
      {"'x'.repeat(" + url_limit + " + " + limit + " + 2)", std::nullopt, too_large},
      {"({body: '{}', frameUrl: 'x'})", std::nullopt, malformed},
      {"7", std::nullopt, malformed},
      {"new String('x\\n{}')", std::nullopt, malformed},
  };
  JSCContext* context = jsc_context_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.substr(0, 80));
    JSCValue* value = jsc_context_evaluate(context, c.script.c_str(), -1);
    ASSERT_NE(value, nullptr);
    Result<IpcMessage> message = read_relay_message(value);
    g_object_unref(value);
    if (c.body) {
      ASSERT_TRUE(message) << message.error().message;
      EXPECT_EQ(message->body, *c.body);
      EXPECT_EQ(message->frame_url, c.error_or_frame);
    } else {
      ASSERT_FALSE(message);
      EXPECT_EQ(message.error().message, c.error_or_frame);
    }
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace umbra
