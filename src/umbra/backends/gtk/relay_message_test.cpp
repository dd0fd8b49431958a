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
  std::string error;  // when no body
};

TEST(RelayMessage, TakesTextsWithinTheLimitsAndRefusesTheRest) {
  const std::string limit = std::to_string(kMaxIpcBodyBytes);
  const std::string url_limit = std::to_string(kMaxFrameUrlLength);
  const std::string too_large = "invalid command call: message too large";
  const std::string malformed = "malformed message";
  const std::vector<Case> cases = {
      {R"(({body: '{"id":1}', frameUrl: 'nalvio://localhost/'}))", R"({"id":1})", ""},
      {R"(({body: 'caf\u00e9 \u{1F600}', frameUrl: 'nalvio://localhost/'}))",
       "caf\xc3\xa9 \xf0\x9f\x98\x80", ""},
      {"({body: 'x'.repeat(" + limit + "), frameUrl: 'nalvio://localhost/'})",
       std::string(kMaxIpcBodyBytes, 'x'), ""},
      {"({body: 'x'.repeat(" + limit + " + 1), frameUrl: 'nalvio://localhost/'})", std::nullopt,
       too_large},
      // The length is looked at before anything else.
      {"({body: '\\ud800'.repeat(" + limit + " + 1), frameUrl: 'x'})", std::nullopt, too_large},
      {R"(({body: 'a\ud800b', frameUrl: 'x'}))", std::nullopt,
       "invalid command call: a text holds a lone surrogate"},
      {"({body: 'x', frameUrl: 'u'.repeat(" + url_limit + " + 1)})", std::nullopt,
       "invalid command call: the page's address is too long"},
      {"'text'", std::nullopt, malformed},
      {"({frameUrl: 'x'})", std::nullopt, malformed},
      {"({body: 7, frameUrl: 'x'})", std::nullopt, malformed},
      {"({body: new String('x'), frameUrl: 'x'})", std::nullopt, malformed},
      {"({body: 'x', frameUrl: null})", std::nullopt, malformed},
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
    } else {
      ASSERT_FALSE(message);
      EXPECT_EQ(message.error().message, c.error);
    }
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace umbra
