/*
 * Checks that read_headers accepts both argument forms and refuses names or values that could
 * split into extra header lines, each refusal carrying the framework's error prefix.
 */
#include "umbra/facilities/updater/updater_args.h"

#include <gtest/gtest.h>

namespace umbra::updater {
namespace {

TEST(CommandArgs, HeadersThatWouldBreakTheRequestAreRefused) {
  struct Case {
    const char* name;
    Json headers;
    bool accepted;
  } cases[] = {
      {"pairs", Json::array({Json::array({"X-Channel", "beta"}), Json::array({"Accept", ""})}),
       true},
      {"object", Json{{"X-Channel", "beta gamma\t1"}}, true},
      {"line break in a value", Json{{"X-Channel", "beta\r\nX-Injected: yes"}}, false},
      {"bare line feed in a value",
       Json::array({Json::array({"X-Channel", "beta\nX-Injected: yes"})}), false},
      {"nul in a value", Json{{"X-Channel", std::string("be\0ta", 5)}}, false},
      {"colon in a name", Json{{"X-Injected: yes\r\nX-Channel", "beta"}}, false},
      {"space in a name", Json{{"X Channel", "beta"}}, false},
      {"empty name", Json{{"", "beta"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json args{{"headers", c.headers}};
    // The second member is the command name, which appears in the error text.
    auto r = read_headers({args, "check"});
    EXPECT_EQ(static_cast<bool>(r), c.accepted);
    // Every refusal, whatever its cause, must start with the same prefix naming headers and check.
    if (!r) {
      EXPECT_TRUE(r.error().message.starts_with("invalid args `headers` for command `check`: "))
          << r.error().message;
    }
  }
}

}  // namespace
}  // namespace umbra::updater
