/*
 * Tests channel argument parsing and the queue life cycle through public calls only. Each
 * Recorder's eval callback stores the window and script instead of reaching a page, so
 * channelReady notifications can be counted. Pages stay at the default 0.
 */
#include "umbra/bridge/channel_registry.h"

#include <gtest/gtest.h>

#include "umbra/bridge/page_calls.h"

namespace umbra {
namespace {

// The lambda captures this, so a Recorder must stay where it was built.
struct Recorder {
  std::vector<std::pair<WindowId, std::string>> scripts;
  std::shared_ptr<ChannelRegistry> registry = ChannelRegistry::create(
      [this](WindowId w, std::uint64_t, std::string s) { scripts.emplace_back(w, std::move(s)); });
};

// Covers the largest uint32 and one past it, an empty id, a sign, trailing text, a space, a wrong
// prefix and non-string values.
TEST(ChannelArg, OnlyThePrefixedDecimalFormIsAChannel) {
  EXPECT_EQ(parse_channel_arg(Json("__CHANNEL__:42")), 42u);
  EXPECT_EQ(parse_channel_arg(Json("__CHANNEL__:4294967295")), 4294967295u);
  for (Json bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:4294967296"), Json("__CHANNEL__:-1"),
                   Json("__CHANNEL__:1x"), Json("__CHANNEL__: 1"), Json("channel:1"), Json(42),
                   Json(nullptr), Json::object()})
    EXPECT_FALSE(parse_channel_arg(bad)) << bad.dump();
}

// Two sends before a fetch give one channelReady. The fetch resets notified, so the third send
// notifies again, and starts run 0, 2, 3.
TEST(ChannelRegistry, QueuesInOrderAndNotifiesOncePerBatch) {
  Recorder r;
  auto channel = r.registry->open(3, Json("__CHANNEL__:9"));
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->id(), 9u);
  channel->send(Json{{"event", "Started"}});
  channel->send(Json{{"event", "Progress"}});
  ASSERT_EQ(r.scripts.size(), 1u);
  EXPECT_EQ(r.scripts[0], std::make_pair(WindowId{3}, channel_ready_script(9)));

  auto first = r.registry->fetch(3, 9);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first,
            Json::parse(R"({"start":0,"messages":[{"event":"Started"},{"event":"Progress"}]})"));

  channel->send(Json{{"event", "Finished"}});
  EXPECT_EQ(r.scripts.size(), 2u);  // the queue was empty again
  EXPECT_EQ(*r.registry->fetch(3, 9),
            Json::parse(R"({"start":2,"messages":[{"event":"Finished"}]})"));
  EXPECT_EQ(*r.registry->fetch(3, 9), Json::parse(R"({"start":3,"messages":[]})"));
}

// The same id in another window is a different key.
TEST(ChannelRegistry, QueuesBelongToTheirWindow) {
  Recorder r;
  auto channel = r.registry->open(1, Json("__CHANNEL__:5"));
  channel->send(Json(1));
  auto other = r.registry->fetch(2, 5);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "channel not found");
}

// Both copies share one Holder, released at the scope's end; the queue survives with its message
// until fetched. Channel 6 never sent, so its release ends it at once.
TEST(ChannelRegistry, AReleasedChannelLivesUntilItsLastMessagesAreFetched) {
  Recorder r;
  {
    auto channel = r.registry->open(1, Json("__CHANNEL__:5"));
    auto copy = *channel;
    channel->send(Json("last"));
  }
  EXPECT_EQ(r.registry->queue_count(), 1u);
  EXPECT_EQ(*r.registry->fetch(1, 5), Json::parse(R"({"start":0,"messages":["last"]})"));
  EXPECT_EQ(r.registry->queue_count(), 0u);
  { auto silent = r.registry->open(1, Json("__CHANNEL__:6")); }
  EXPECT_EQ(r.registry->queue_count(), 0u);
}

// Reopening id 5 discards "old" and makes the first Channel's sends stale. Assigning an error
// destroys its Holder, whose release meets the newer generation and does nothing.
TEST(ChannelRegistry, ReopeningAnIdStartsAfreshAndIgnoresTheOldSender) {
  Recorder r;
  auto old_channel = r.registry->open(1, Json("__CHANNEL__:5"));
  old_channel->send(Json("old"));
  auto new_channel = r.registry->open(1, Json("__CHANNEL__:5"));
  old_channel->send(Json("stale"));
  new_channel->send(Json("new"));
  EXPECT_EQ(*r.registry->fetch(1, 5), Json::parse(R"({"start":0,"messages":["new"]})"));
  old_channel = make_error("dropped");  // its release must not end the new queue
  new_channel->send(Json("more"));
  EXPECT_EQ(*r.registry->fetch(1, 5), Json::parse(R"({"start":1,"messages":["more"]})"));
}

// Twelve 1 MiB sends: seven fit, the eighth overflows, and only one notification goes since
// nothing is fetched.
TEST(ChannelRegistry, AQueueThePageNeverFetchesStopsGrowing) {
  Recorder r;
  auto channel = r.registry->open(1, Json("__CHANNEL__:5"));
  const std::string piece(1024 * 1024, 'x');
  for (int i = 0; i < 12; ++i) channel->send(Json(piece));
  auto got = r.registry->fetch(1, 5);
  ASSERT_TRUE(got);
  EXPECT_LT((*got)["messages"].size(), 8u);
  EXPECT_EQ(r.scripts.size(), 1u);
}

}  // namespace
}  // namespace umbra
