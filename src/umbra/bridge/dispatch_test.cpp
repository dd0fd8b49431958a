/*
 * Tests how a page's command call is answered through BridgeApp. A call without the valid key is
 * refused. A call whose command, page address or window has no grant gets the ACL text. A granted
 * command that no facility serves is answered "not found". Inside s.run, calls go through s.call
 * or s.send, and each window's state is read back to show whether a facility acted. Other tests
 * cover fetching channel data, relay texts, malformed bodies, answers holding invalid UTF-8 and
 * the key in the start script.
 */
#include <gtest/gtest.h>

#include "umbra/app/page_transport.h"
#include "umbra/bridge/page_calls.h"
#include "umbra/framework/bridge_test_app.h"

namespace umbra {
namespace {

using bridge_testing::Answer;
using bridge_testing::BridgeApp;
using bridge_testing::kLocalPage;

// Builds the exact text the page receives for a command that is not granted.
std::string refused(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

TEST(Dispatch, ACallWithoutTheRightKeyIsRefusedBeforeTheCheck) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    std::string wrong = s.key;
    // Changes only the first byte, so the wrong key has the same length as the real one and
    // differs in one place.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // Json(nullptr) means the key is left out of the body. Json(7) is not a string, and
    // parse_ipc_call ignores such a key, so it is read as an empty key.
    const std::vector<Json> keys = {Json(nullptr), Json(""), Json(wrong), Json(s.key + "x"),
                                    Json(7)};
    for (const Json& key : keys) {
      SCOPED_TRACE(key.dump());
      // A refused command would otherwise answer the ACL text: the key is looked at first.
      for (const char* cmd : {"plugin:window|minimize", "plugin:window|set_title"}) {
        Json body{{"id", 1}, {"cmd", cmd}, {"args", Json::object()}};
        if (!key.is_null()) body["key"] = key;
        // Each call goes through the raw send path so the body can carry exactly the key under
        // test.
        Answer a = s.send({body.dump(), kLocalPage}, s.window("main"));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.payload, "invalid command key");
      }
    }
    // Shows the minimize command never ran for any of the refused calls.
    EXPECT_FALSE(s.state("main").minimized);
  });
}

TEST(Dispatch, RefusedCallsGetTheAclTextAndReachNoFacility) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    struct Case {
      std::string cmd, label, url;
    };
    // Each case has a granted command paired with a wrong page address or wrong window label, or a
    // command with no grant at all.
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
      // The title argument is only used by set_title; the other commands ignore it.
      Answer a = s.call(c.cmd, Json{{"title", "x"}}, c.label, c.url);
      EXPECT_FALSE(a.ok);
      if (c.cmd == "PLUGIN:window|minimize")
        EXPECT_EQ(a.payload, "Command PLUGIN:window|minimize not found");
      else
        EXPECT_EQ(a.payload, refused(c.cmd));
      EXPECT_EQ(a.times, 1);
    }
    EXPECT_FALSE(s.state("main").minimized);
    EXPECT_FALSE(s.state("other").minimized);
    // The title still has its starting value, so set_title never ran.
    EXPECT_EQ(s.state("main").title, "Nalvio");
  });
}

TEST(Dispatch, NotFoundAnswers) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // For plugin commands the text names only the part after "|": "plugin:menu|new" becomes
    // "Command new not found". The app's own commands keep their full name.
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

// Stands in for the updater: serves "check" and a native installer kind
// that the page never sees.
class FakeUpdater : public Facility {
 public:
  std::string_view name() const override { return "updater"; }
  std::span<const Command> commands() const override { return commands_; }

 private:
  // bundle_type answers "rpm", which the test below shows the page can never read through this
  // facility.
  std::vector<Command> commands_ = {
      {"bundle_type", [](Invocation&) -> Result<Json> { return Json("rpm"); }},
      {"check", [](Invocation&) -> Result<Json> { return Json(nullptr); }},
  };
};

TEST(Dispatch, RegisteredPluginsAnswerTheirGrantedCommands) {
  {
    BridgeApp s;  // a program that does not tell its installer kind
    s.run([&](TestBackend&, Manager&) {
      EXPECT_EQ(s.call("plugin:app|bundle_type").payload, "Command bundle_type not found");
    });
  }
  {
    // The installer kind is the program's: no updater is needed to tell it.
    BridgeApp s({}, "deb");
    s.run([&](TestBackend&, Manager&) {
      EXPECT_EQ(s.call("plugin:app|bundle_type").payload, R"("deb")");
    });
  }
  std::vector<std::unique_ptr<Facility>> plugins;
  plugins.push_back(std::make_unique<FakeUpdater>());
  // Even with the updater registered, the app facility answers from the installer kind given to
  // BridgeApp, so "deb" wins over the updater's "rpm".
  BridgeApp s(std::move(plugins), "deb");
  s.run([&](TestBackend&, Manager&) {
    EXPECT_EQ(s.call("plugin:app|bundle_type").payload, R"("deb")");
    Answer check = s.call("plugin:updater|check");
    EXPECT_TRUE(check.ok);
    // A null result is still ok and reaches the page as the JSON text null.
    EXPECT_EQ(check.payload, "null");
    // Only through the app facility: the page has no grant for it.
    EXPECT_EQ(s.call("plugin:updater|bundle_type").payload, refused("plugin:updater|bundle_type"));
  });
}

TEST(Dispatch, ChannelDataIsAnsweredWithoutAGrant) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager& m) {
    // The channel id is taken from the text after the prefix, so 77 here matches the id fetched
    // below.
    auto channel = m.make_channel(s.window("main"), Json("__CHANNEL__:77"));
    ASSERT_TRUE(channel) << channel.error().message;
    // Clears earlier scripts so that only the notice caused by these sends is counted.
    b.scripts.clear();
    channel->send(Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
    channel->send(Json{{"event", "Finished"}});
    b.pump_until([&] { return !b.scripts.empty(); });
    // Two sends lead to exactly one ready notice, and the page fetches both messages with one
    // call.
    EXPECT_EQ(b.scripts, std::vector<std::string>{channel_ready_script(77)});

    // The answer starts at sequence 0 and lists the messages in the order they were sent.
    Answer a = s.call(std::string(kChannelDataCommand), {{"id", 77}});
    ASSERT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(
        Json::parse(a.payload),
        Json::parse(R"({"start":0,"messages":[{"event":"Started","data":{"contentLength":null}},)"
                    R"({"event":"Finished"}]})"));
    // Another window cannot read it.
    Answer other = s.call(std::string(kChannelDataCommand), {{"id", 77}}, "other");
    // The channel belongs to the main window, so the same id looks unknown from another window.
    EXPECT_EQ(other.payload, "channel not found");
  });
}

// What a relay posts: the address before the first line feed is the sender, whatever the body says.
TEST(Dispatch, ARelayTextCarriesTheFramesAddressAndTheCall) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // The relay text carries the local address, so the call is granted even though it arrives by
    // relay.
    Answer a =
        s.send_relay_text(relay_text(kLocalPage, s.body("plugin:app|version")), s.window("main"));
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(a.payload, R"("1.153.0")");
    Answer remote = s.send_relay_text(
        relay_text("https://example.com/", s.body("plugin:app|version")), s.window("main"));
    // The address in the relay text, not the sending window's own page, decides the grant.
    EXPECT_EQ(remote.payload, refused("plugin:app|version"));
    Answer torn = s.send_relay_text(s.body("plugin:app|version"), s.window("main"));
    // A body with no address line before it cannot be split and is answered as malformed.
    EXPECT_EQ(torn.payload, "malformed message");
  });
}

TEST(Dispatch, MalformedMessagesAreAnsweredWithAnError) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    // The 20 MiB body exceeds the size limit. The 1000 nested arrays exceed the nesting limit of
    // 128. The other bodies fail on a missing id, a null command or array arguments.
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
      // rfind with position 0 tests only for a prefix, so each parser reason passes.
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
    // The byte 0xE9 on its own is not valid UTF-8.
    s.state("main").title = "Caf\xe9";
    Answer a = s.call("plugin:window|title");
    ASSERT_TRUE(a.ok) << a.payload;
    // json_text replaces the bad byte with U+FFFD, so the answer still parses instead of failing.
    EXPECT_EQ(Json::parse(a.payload), Json("Caf\xef\xbf\xbd"));
  });
}

TEST(Dispatch, TheWindowsPageGetsTheKeyInItsStartScript) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    const std::string& script = b.windows.at(s.window("main")).webview.init_script;
    // The key appears as a quoted JSON string, and no placeholder is left behind.
    EXPECT_NE(script.find("\"" + s.key + "\""), std::string::npos);
    EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  });
}

}  // namespace
}  // namespace umbra
