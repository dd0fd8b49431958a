/*
 * Checks the text a page's relay message travels in: a frame URL and a body that split apart at
 * the first line feed, and a JSON answer that stays JSON even when its payload is not UTF-8.
 */
#include "umbra/app/page_transport.h"

#include <gtest/gtest.h>

#include "umbra/core/json.h"

namespace umbra {
namespace {

TEST(PageTransport, ARelayTextSplitsAtItsFirstLineFeed) {
  const std::string body = "{\"id\":1,\n\"cmd\":\"x\"}";  // a body may hold line feeds
  auto message = split_relay_text(relay_text("nalvio://localhost/a", body));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->frame_url, "nalvio://localhost/a");
  EXPECT_EQ(message->body, body);

  auto empty = split_relay_text(relay_text("", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->frame_url, "");
  EXPECT_EQ(empty->body, "");
  // Text with no line feed has no body to split off, so it yields nothing.
  EXPECT_FALSE(split_relay_text("nalvio://localhost/ without a body"));
}

TEST(PageTransport, TheAnswerIsJsonEvenForTextThatIsNotUtf8) {
  EXPECT_EQ(Json::parse(relay_answer(true, "null")), (Json{{"ok", true}, {"payload", "null"}}));
  const Json bad = Json::parse(relay_answer(false, "caf\xE9"));
  EXPECT_EQ(bad["ok"], false);
  // The byte that is not valid UTF-8 comes back replaced, so the answer still parses.
  EXPECT_EQ(bad["payload"], "caf\xEF\xBF\xBD");
}

}  // namespace
}  // namespace umbra
