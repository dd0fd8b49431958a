// What a page sets up on the native side ends with the page: listeners and
// channels of a document that was replaced are dropped, nothing meant for it
// reaches the next one, and the window's resources stay.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "umbra/app/page_delivery.h"
#include "umbra/app/resource_table.h"
#include "umbra/bridge/channel_registry.h"
#include "umbra/bridge/page_calls.h"
#include "umbra/facilities/builtin/event_bus.h"
#include "umbra/framework/bridge_test_app.h"

namespace umbra {
namespace {

using bridge_testing::Answer;
using bridge_testing::BridgeApp;

Answer listen_for_resize(BridgeApp& s, std::uint64_t handler) {
  return s.call("plugin:event|listen",
                {{"event", "umbra://resize"}, {"target", {{"kind", "Any"}}}, {"handler", handler}});
}

// Runs every task posted so far, then returns.
void drain(TestBackend& b) {
  bool done = false;
  b.post([&] { done = true; });
  b.pump_until([&] { return done; });
}

TEST(PageLoad, EachLoadOfTheApplicationKeepsOneResizeListener) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    const WindowId main = s.window("main");
    for (std::uint64_t load = 1; load <= 3; ++load) {
      b.deliver_page_load(main);
      ASSERT_TRUE(listen_for_resize(s, 100 + load).ok);
    }
    b.scripts.clear();
    b.deliver_window_event(main, Resized{{1024, 700}});
    ASSERT_EQ(b.scripts.size(), 1u);
    EXPECT_EQ(b.scripts[0].rfind("window.__UMBRA_INTERNALS__&&window.__UMBRA_INTERNALS__."
                                 "runCallback(103,",
                                 0),
              0u)
        << b.scripts[0];
  });
}

TEST(PageLoad, AnotherWindowsLoadLeavesItsListenersAlone) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    ASSERT_TRUE(listen_for_resize(s, 7).ok);
    b.deliver_page_load(s.window("other"));
    b.scripts.clear();
    b.deliver_window_event(s.window("main"), Resized{{800, 600}});
    EXPECT_EQ(b.scripts.size(), 1u);
  });
}

// The page of a call is the one shown when the call arrived, whenever a
// worker gets to it.
TEST(PageLoad, AListenOnItsWayWhenThePageGoesLeavesNoListener) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    const WindowId main = s.window("main");
    b.deliver_page_load(main);
    for (bool replaced : {false, true}) {
      SCOPED_TRACE(replaced ? "page replaced" : "same page");
      auto answered = std::make_shared<std::atomic<bool>>(false);
      const std::string body =
          s.body("plugin:event|listen",
                 {{"event", "umbra://resize"}, {"target", {{"kind", "Any"}}}, {"handler", 4}});
      b.deliver_ipc(main, {body, bridge_testing::kLocalPage}, [answered, &b](bool, std::string) {
        *answered = true;
        b.post([] {});
      });
      if (replaced) b.deliver_page_load(main);
      b.pump_until([&] { return answered->load(); });
      b.scripts.clear();
      b.deliver_window_event(main, Resized{{640, 480}});
      EXPECT_EQ(b.scripts.size(), replaced ? 0u : 1u);
      b.deliver_page_load(main);
    }
  });
}

TEST(PageLoad, ChannelsOfTheReplacedPageEnd) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager& m) {
    const WindowId main = s.window("main");
    b.deliver_page_load(main);
    auto channel = m.make_channel(main, Json("__CHANNEL__:5"));
    ASSERT_TRUE(channel) << channel.error().message;
    channel->send(Json("for the first page"));
    b.deliver_page_load(main);
    Answer fetched = s.call(std::string(kChannelDataCommand), {{"id", 5}});
    EXPECT_FALSE(fetched.ok);
    EXPECT_EQ(fetched.payload, "channel not found");
    // The sender that outlived its page reaches nobody.
    b.scripts.clear();
    channel->send(Json("late"));
    EXPECT_TRUE(b.scripts.empty());
    // The new page's channel of the same id starts afresh.
    auto fresh = m.make_channel(main, Json("__CHANNEL__:5"));
    ASSERT_TRUE(fresh);
    fresh->send(Json("new"));
    EXPECT_EQ(Json::parse(s.call(std::string(kChannelDataCommand), {{"id", 5}}).payload),
              Json::parse(R"({"start":0,"messages":["new"]})"));
  });
}

TEST(PageLoad, ScriptsQueuedForAPageAreNotRunInTheNextOne) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager& m) {
    const WindowId main = s.window("main");
    b.deliver_page_load(main);
    auto channel = m.make_channel(main, Json("__CHANNEL__:6"));
    ASSERT_TRUE(channel);
    // From a worker, a channel's notice and an event's delivery are posted
    // to the main thread; there they run only if their page is still shown.
    for (bool replaced : {false, true}) {
      SCOPED_TRACE(replaced ? "page replaced" : "same page");
      drain(b);
      b.scripts.clear();
      std::thread([&] {
        channel->send(Json(1));
        eval_in_page(m, main, m.page_loads().current(main), run_callback_script(9, Json(1)));
      }).join();
      if (replaced) b.deliver_page_load(main);
      drain(b);
      EXPECT_EQ(b.scripts.size(), replaced ? 0u : 2u);
      if (!replaced) {
        ASSERT_TRUE(s.call(std::string(kChannelDataCommand), {{"id", 6}}).ok);
      }
    }
  });
}

TEST(PageLoad, TheWindowsResourcesOutliveItsPages) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager& m) {
    struct Held : Resource {};
    const WindowId main = s.window("main");
    b.deliver_page_load(main);
    std::uint32_t rid = m.resources(main).add(std::make_shared<Held>());
    b.deliver_page_load(main);
    EXPECT_TRUE(s.call("plugin:resources|close", {{"rid", rid}}).ok);
  });
}

// A page's request that is still on its way when the page goes is not kept.
TEST(PageLoad, RequestsFromAPageThatIsGoneAreRefused) {
  EventBus bus;
  bus.page_replaced(1, 2);
  EXPECT_FALSE(bus.listen(1, 1, "e", std::nullopt, 5));
  ASSERT_TRUE(bus.listen(1, 2, "e", std::nullopt, 5));
  EXPECT_TRUE(bus.listen(2, 0, "e", std::nullopt, 5));  // a window with no load yet
  bus.window_gone(1);
  EXPECT_FALSE(bus.listen(1, 2, "e", std::nullopt, 5));
  EXPECT_EQ(bus.listener_count(), 1u);

  auto registry = ChannelRegistry::create([](WindowId, std::uint64_t, std::string) {});
  registry->page_replaced(1, 2);
  EXPECT_FALSE(registry->open(1, Json("__CHANNEL__:3"), 1));
  auto channel = registry->open(1, Json("__CHANNEL__:3"), 2);
  ASSERT_TRUE(channel);
  channel->send(Json(1));
  EXPECT_EQ(registry->fetch(1, 3, 1).error().message, "channel not found");
  registry->window_gone(1);
  EXPECT_EQ(registry->queue_count(), 0u);
  EXPECT_FALSE(registry->open(1, Json("__CHANNEL__:3"), 2));
}

}  // namespace
}  // namespace umbra
