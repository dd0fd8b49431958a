/*
 * Drives the command bridge end to end through the BridgeApp fixture. Each test sends page
 * messages to a window and checks three things in the Answer: the ok flag, the exact payload text
 * and how many times the page was answered. Effects are read from the fake window state and from
 * the scripts the backend ran. The cases fix the order of checks a call meets: the message must
 * parse, then the key must match, then the grant list must allow the command for that window label
 * and page URL. Only then does a facility look the command up, answering "not found" when it
 * serves none.
 */
#include <gtest/gtest.h>

#include "umbra/bridge/page_calls.h"
#include "umbra/bridge/tests/bridge_fixture.h"

namespace umbra {
namespace {

using bridge_testing::Answer;
using bridge_testing::BridgeApp;
using bridge_testing::kLocalPage;

// Exact text of a refusal; the tests compare whole payloads, so a change to the wording must be
// made here as well.
std::string refused(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

TEST(Dispatch, ACallWithoutTheRightKeyIsRefusedBeforeTheCheck) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    std::string wrong = s.key;
    // The wrong key differs from the real one in its first character only and keeps the same
    // length.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // Covers a missing key, an empty string, a one-character change, the real key with an extra
    // character and a non-string value. The null entry stands for a missing key, because the body
    // below leaves the member out.
    const std::vector<Json> keys = {Json(nullptr), Json(""), Json(wrong), Json(s.key + "x"),
                                    Json(7)};
    for (const Json& key : keys) {
      SCOPED_TRACE(key.dump());
      // A refused command would otherwise answer the ACL text: the key is looked at first.
      for (const char* cmd : {"plugin:window|minimize", "plugin:window|set_title"}) {
        Json body{{"id", 1}, {"cmd", cmd}, {"args", Json::object()}};
        if (!key.is_null()) body["key"] = key;
        // send takes the raw body text and the page URL, so the key member is exactly what this
        // loop set and nothing else.
        Answer a = s.send({body.dump(), kLocalPage}, s.window("main"));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.payload, "invalid command key");
      }
    }
    // None of the refused minimize calls reached the window.
    EXPECT_FALSE(s.state("main").minimized);
  });
}

TEST(Dispatch, RefusedCallsGetTheAclTextAndReachNoFacility) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    struct Case {
      std::string cmd, label, url;
    };
    // Each case breaks one condition of an otherwise granted call. It uses a command that is not
    // granted, a name differing only in letter case, a page URL that is remote, of another host or
    // empty, or a window label without the grant.
    const std::vector<Case> cases = {
        {"plugin:window|set_title", "main", kLocalPage},
        {"plugin:process|exit", "main", kLocalPage},
        {"plugin:log|log", "main", kLocalPage},
        {"plugin:window|Minimize", "main", kLocalPage},  // names compare byte for byte
        {"PLUGIN:window|minimize", "main",
         kLocalPage},  // no prefix: the app's own, answered "not found"
        {"plugin:window|minimize", "main", "https://example.com/"},
        {"plugin:window|minimize", "main", "nalvio://localhost.example.com/"},
        {"plugin:window|minimize", "main", ""},
        {"plugin:window|minimize", "other", kLocalPage},
        {"my_command", "main",
         "https://example.com/"},  // the app's own commands are checked for remote pages
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.cmd + " " + c.label + " " + c.url);
      // The title argument would rename the window if set_title got through; the title check at
      // the end proves it did not.
      Answer a = s.call(c.cmd, Json{{"title", "x"}}, c.label, c.url);
      EXPECT_FALSE(a.ok);
      // The upper-case prefix is not read as a plugin command, so it is looked up among the app's
      // own commands and is not found.
      if (c.cmd == "PLUGIN:window|minimize")
        EXPECT_EQ(a.payload, "Command PLUGIN:window|minimize not found");
      else
        EXPECT_EQ(a.payload, refused(c.cmd));
      // Every refused call is answered exactly once.
      EXPECT_EQ(a.times, 1);
    }
    EXPECT_FALSE(s.state("main").minimized);
    EXPECT_FALSE(s.state("other").minimized);
    EXPECT_EQ(s.state("main").title, "Nalvio");
  });
}

TEST(Dispatch, NotFoundAnswers) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // For plugin commands the not-found text names only the part after "|"; for the app's own
    // commands it names the whole command.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"my_command", "Command my_command not found"},  // the app's own: unchecked, none exist
        {"plugin:menu|new", "Command new not found"},    // granted, the facility does not serve it
        {"plugin:tray|set_tooltip", "Command set_tooltip not found"},
        {"plugin:image|size", "Command size not found"},
        {"plugin:updater|check",
         "Command check not found"},  // granted, no such facility registered here
    };
    for (const auto& [cmd, text] : cases) {
      Answer a = s.call(cmd);
      EXPECT_FALSE(a.ok) << cmd;
      EXPECT_EQ(a.payload, text);
    }
  });
}

TEST(Dispatch, GrantedWindowCommandsActOnTheRealWindow) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    Answer a = s.call("plugin:window|minimize");
    EXPECT_TRUE(a.ok) << a.payload;
    // A command with no value answers the JSON text null.
    EXPECT_EQ(a.payload, "null");
    EXPECT_TRUE(s.state("main").minimized);
    EXPECT_FALSE(s.state("other").minimized);

    // Two grant entries, one answer.
    a = s.call("plugin:window|is_maximized");
    EXPECT_EQ(a.payload, "false");
    // One call is answered once, even with two grant entries for the command.
    EXPECT_EQ(a.times, 1);
    EXPECT_TRUE(s.call("plugin:window|toggle_maximize").ok);
    EXPECT_EQ(s.call("plugin:window|is_maximized").payload, "true");
    // Toggles back from the maximized state set just above, so the window ends up not maximized.
    EXPECT_TRUE(s.call("plugin:window|internal_toggle_maximize").ok);
    EXPECT_FALSE(s.state("main").maximized);
    // A window that may not be maximized ignores the title bar's double click.
    s.state("main").maximizable = false;
    EXPECT_TRUE(s.call("plugin:window|internal_toggle_maximize").ok);
    EXPECT_FALSE(s.state("main").maximized);

    // The log is cleared so the check below sees only what start_dragging wrote.
    s.backend->log.clear();
    EXPECT_TRUE(s.call("plugin:window|start_dragging").ok);
    EXPECT_EQ(s.backend->log, std::vector<std::string>{"start_dragging main"});
  });
}

TEST(Dispatch, CloseIsARequestThatTheWindowEventHandlersDecide) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    Answer a = s.call("plugin:window|close");
    EXPECT_TRUE(a.ok) << a.payload;
    // close is counted as one request to the window event handlers. Afterwards the window still
    // exists and is only hidden.
    EXPECT_EQ(s.close_requests, 1);
    ASSERT_TRUE(s.backend->window_by_label("main"));
    EXPECT_FALSE(s.state("main").visible);
  });
}

TEST(Dispatch, WindowQueries) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // Non-default values make the theme and inner_position answers below differ from what an
    // untouched window would report.
    s.state("main").dark = true;
    s.state("main").inner_position = {5, 6};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"title", R"("Nalvio")"},
        {"inner_size", R"({"width":1280,"height":800})"},
        {"outer_size", R"({"width":1280,"height":800})"},
        {"inner_position", R"({"x":5,"y":6})"},
        {"scale_factor", "1.0"},
        {"is_visible", "true"},
        {"is_decorated", "true"},
        {"is_fullscreen", "false"},
        {"theme", R"("dark")"},
        {"cursor_position", R"({"x":10,"y":20})"},
        {"get_all_windows", R"(["main","other"])"},
        {"activity_name", "null"},
        {"scene_identifier", "null"},
    };
    // Payloads are compared as parsed JSON, so spacing and number spelling do not matter, only the
    // structure and values.
    for (const auto& [cmd, json] : cases) {
      Answer a = s.call("plugin:window|" + cmd);
      EXPECT_TRUE(a.ok) << cmd << ": " << a.payload;
      EXPECT_EQ(Json::parse(a.payload), Json::parse(json)) << cmd;
    }
    // The fake backend has one monitor at the origin, 1920 by 1080, so current, primary, available
    // and a point inside it all answer the same object.
    const std::string monitor =
        R"({"name":"test-monitor","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
        R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1080}},"scaleFactor":1.0})";
    EXPECT_EQ(Json::parse(s.call("plugin:window|current_monitor").payload), Json::parse(monitor));
    EXPECT_EQ(Json::parse(s.call("plugin:window|primary_monitor").payload), Json::parse(monitor));
    EXPECT_EQ(Json::parse(s.call("plugin:window|available_monitors").payload),
              Json::parse("[" + monitor + "]"));
    EXPECT_EQ(
        Json::parse(s.call("plugin:window|monitor_from_point", {{"x", 100}, {"y", 100}}).payload),
        Json::parse(monitor));
    // x = -5 lies left of the monitor at x 0, so no monitor contains the point and the answer is
    // null.
    EXPECT_EQ(s.call("plugin:window|monitor_from_point", {{"x", -5}, {"y", 100}}).payload, "null");
    // A wrong argument type is reported with the argument name, the command name and the kind that
    // was expected.
    Answer bad = s.call("plugin:window|monitor_from_point", {{"x", "left"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.payload, "invalid args `x` for command `monitor_from_point`: expected a number");
    // The label argument picks the window a query acts on; an unknown label is answered "window
    // not found".
    Answer missing = s.call("plugin:window|title", {{"label", "nowhere"}});
    EXPECT_EQ(missing.payload, "window not found");
  });
}

TEST(Dispatch, ResizeReachesTheWindowsListenersOnly) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    // listen answers the new listener id as decimal text. The handler number is the page-side
    // callback that run_callback_script calls with the event data.
    Answer listen =
        s.call("plugin:event|listen",
               {{"event", "umbra://resize"}, {"target", {{"kind", "Any"}}}, {"handler", 5}});
    ASSERT_TRUE(listen.ok) << listen.payload;
    const std::uint64_t id = std::stoull(listen.payload);
    // A listener for events from "other" does not hear main's resizes.
    ASSERT_TRUE(s.call("plugin:event|listen", {{"event", "umbra://resize"},
                                               {"target", {{"kind", "Window"}, {"label", "other"}}},
                                               {"handler", 9}})
                    .ok);

    b.scripts.clear();
    b.deliver_window_event(s.window("main"), Resized{{1024, 700}});
    const Json data{
        {"event", "umbra://resize"}, {"id", id}, {"payload", {{"width", 1024}, {"height", 700}}}};
    // The delivered data carries the event name, the listener id from listen and the new size;
    // only handler 5, whose target is Any, ran.
    EXPECT_EQ(b.scripts, std::vector<std::string>{run_callback_script(5, data)});
    // Another window's resize is not main's page's business.
    b.scripts.clear();
    // Both listeners were registered by main's page, so neither runs for other's resize, not even
    // the one whose target names other.
    b.deliver_window_event(s.window("other"), Resized{{10, 10}});
    EXPECT_TRUE(b.scripts.empty());

    // unlisten takes the id listen returned; after it, main's own resizes run nothing either.
    ASSERT_TRUE(s.call("plugin:event|unlisten", {{"event", "umbra://resize"}, {"eventId", id}}).ok);
    b.scripts.clear();
    b.deliver_window_event(s.window("main"), Resized{{800, 600}});
    EXPECT_TRUE(b.scripts.empty());
  });
}

TEST(Dispatch, EmitReachesListenersOfTheName) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    ASSERT_TRUE(s.call("plugin:event|listen", {{"event", "app:saved"}, {"handler", 3}}).ok);
    ASSERT_TRUE(s.call("plugin:event|listen", {{"event", "app:other"}, {"handler", 4}}).ok);
    b.scripts.clear();
    ASSERT_TRUE(s.call("plugin:event|emit", {{"event", "app:saved"}, {"payload", {{"n", 1}}}}).ok);
    // Delivery is waited for by pumping the event loop rather than checked right after the emit
    // call answers.
    b.pump_until([&] { return !b.scripts.empty(); });
    // Only the listener of app:saved ran; handler 4 listens to another name.
    ASSERT_EQ(b.scripts.size(), 1u);
    EXPECT_NE(b.scripts[0].find("runCallback(3,"), std::string::npos) << b.scripts[0];
    EXPECT_NE(b.scripts[0].find(R"("payload":{"n":1})"), std::string::npos);

    // An event name with a space is refused when the listener is registered.
    Answer bad = s.call("plugin:event|listen", {{"event", "no spaces"}, {"handler", 3}});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.payload.find("Event name must include only alphanumeric characters"),
              std::string::npos);
  });
}

TEST(Dispatch, AppPathWebviewAndResources) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager& m) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plugin:app|version", R"("1.153.0")"},
        {"plugin:app|name", R"("Nalvio")"},
        {"plugin:app|identifier", R"("com.nalvio.desktop")"},
        {"plugin:app|umbra_version", R"("0.1.0")"},
        {"plugin:app|supports_multiple_windows", "true"},
        {"plugin:webview|get_all_webviews",
         R"([{"windowLabel":"main","label":"main"},{"windowLabel":"other","label":"other"}])"},
        {"plugin:webview|webview_size", R"({"width":1280,"height":800})"},
        {"plugin:webview|webview_position", R"({"x":0,"y":0})"},
    };
    for (const auto& [cmd, json] : cases) {
      Answer a = s.call(cmd);
      EXPECT_TRUE(a.ok) << cmd << ": " << a.payload;
      EXPECT_EQ(Json::parse(a.payload), Json::parse(json)) << cmd;
    }
    // "../b" cancels "a", so joining a, ../b and c gives b/c.
    EXPECT_EQ(s.call("plugin:path|join", {{"paths", {"a", "../b", "c"}}}).payload, R"("b/c")");
    // The ext argument is stripped from the end of the base name: y.txt becomes y.
    EXPECT_EQ(s.call("plugin:path|basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}).payload,
              R"("y")");
    EXPECT_EQ(s.call("plugin:path|is_absolute", {{"path", "/x"}}).payload, "true");
    EXPECT_EQ(
        s.call("plugin:path|resolve_directory", {{"directory", 99}}).payload,
        "invalid args `directory` for command `resolve_directory`: expected a base directory");

    struct Held : Resource {};
    // The resource is added to main's resource table only; rid is its id there.
    std::uint32_t rid = m.resources(s.window("main")).add(std::make_shared<Held>());
    // Another window's table does not hold it.
    EXPECT_FALSE(s.call("plugin:resources|close", {{"rid", rid}}, "other").ok);
    EXPECT_TRUE(s.call("plugin:resources|close", {{"rid", rid}}).ok);
    // The first close removed the entry, so closing the same id again is an error naming the id.
    Answer again = s.call("plugin:resources|close", {{"rid", rid}});
    EXPECT_EQ(again.payload, "resource id " + std::to_string(rid) + " is invalid");
  });
}

// Stands in for the updater: serves "check" and tells its installer kind.
class FakeUpdater : public Facility {
 public:
  std::string_view name() const override { return "updater"; }
  // An empty optional means this facility does not serve the command; bundle_type and check are
  // the only ones it answers.
  std::optional<Result<Json>> invoke(Invocation& call) override {
    if (call.command == "bundle_type") return Result<Json>(Json("deb"));
    if (call.command == "check") return Result<Json>(Json(nullptr));
    return std::nullopt;
  }
};

TEST(Dispatch, RegisteredPluginsAnswerTheirGrantedCommands) {
  {
    BridgeApp s;
    s.run([&](TestBackend&, Manager&) {
      // Without a facility named updater, the app facility's bundle_type is not found.
      EXPECT_EQ(s.call("plugin:app|bundle_type").payload, "Command bundle_type not found");
    });
  }
  std::vector<std::unique_ptr<Facility>> plugins;
  plugins.push_back(std::make_unique<FakeUpdater>());
  BridgeApp s(std::move(plugins));
  s.run([&](TestBackend&, Manager&) {
    // With the fake updater registered, the app facility answers with the updater's bundle_type
    // value.
    EXPECT_EQ(s.call("plugin:app|bundle_type").payload, R"("deb")");
    Answer check = s.call("plugin:updater|check");
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.payload, "null");
    // Only through the app facility: the page has no grant for it.
    EXPECT_EQ(s.call("plugin:updater|bundle_type").payload, refused("plugin:updater|bundle_type"));
  });
}

TEST(Dispatch, ChannelDataIsAnsweredWithoutAGrant) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager& m) {
    // The channel id 77 comes from the text passed in; the channel belongs to main's window.
    auto channel = m.make_channel(s.window("main"), Json("__CHANNEL__:77"));
    ASSERT_TRUE(channel) << channel.error().message;
    b.scripts.clear();
    channel->send(Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
    channel->send(Json{{"event", "Finished"}});
    b.pump_until([&] { return !b.scripts.empty(); });
    // Two sends produce a single ready script; the messages themselves wait for the page to fetch
    // them.
    EXPECT_EQ(b.scripts, std::vector<std::string>{channel_ready_script(77)});

    // The fetch returns every queued message in send order, starting at 0.
    Answer a = s.call(std::string(kChannelDataCommand), {{"id", 77}});
    ASSERT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(
        Json::parse(a.payload),
        Json::parse(R"({"start":0,"messages":[{"event":"Started","data":{"contentLength":null}},)"
                    R"({"event":"Finished"}]})"));
    // Another window cannot read it.
    Answer other = s.call(std::string(kChannelDataCommand), {{"id", 77}}, "other");
    EXPECT_EQ(other.payload, "channel not found");
  });
}

TEST(Dispatch, MalformedMessagesAreAnsweredWithAnError) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // Bodies cover empty text, non-JSON, a truncated object and an array instead of an object.
    // They also cover a missing id, a null cmd, array args, 20 MiB of open braces and 1000 levels
    // of nested arrays.
    const std::vector<std::string> bodies = {
        "",
        "garbage",
        "{\"id\":1,\"cmd\":\"plugin:window|minimize\"",
        "[]",
        R"({"cmd":"plugin:window|minimize","key":"k"})",
        R"({"id":1,"cmd":null,"key":"k"})",
        R"({"id":1,"cmd":"plugin:window|minimize","args":[],"key":"k"})",
        std::string(20 * 1024 * 1024, '{'),
        std::string(1000, '[') + std::string(1000, ']'),
    };
    for (const auto& body : bodies) {
      Answer a = s.send({body, kLocalPage}, s.window("main"));
      EXPECT_FALSE(a.ok);
      // rfind from position 0 returns 0 only when the payload starts with the prefix.
      EXPECT_EQ(a.payload.rfind("invalid command call: ", 0), 0u) << a.payload;
      EXPECT_EQ(a.times, 1);
    }
    // Arguments of the wrong shape reach the facility, which says what is wrong.
    Answer a = s.call("plugin:path|join", {{"paths", "a"}});
    EXPECT_EQ(a.payload, "invalid args `paths` for command `join`: expected a list of strings");
    EXPECT_FALSE(s.state("main").minimized);
  });
}

TEST(Dispatch, AnswersWithInvalidUtf8AreStillJson) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // A lone 0xE9 byte is not valid UTF-8; the answer carries U+FFFD (EF BF BD) in its place, so
    // it still parses as JSON.
    s.state("main").title = "Caf\xe9";
    Answer a = s.call("plugin:window|title");
    ASSERT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(Json::parse(a.payload), Json("Caf\xef\xbf\xbd"));
  });
}

TEST(Dispatch, TheWindowsPageGetsTheKeyInItsStartScript) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    // The start script holds the real key as a quoted string and no placeholder is left in it.
    const std::string& script = b.windows.at(s.window("main")).webview.init_script;
    EXPECT_NE(script.find("\"" + s.key + "\""), std::string::npos);
    EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  });
}

}  // namespace
}  // namespace umbra
