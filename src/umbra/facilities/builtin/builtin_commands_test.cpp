// The built-in facilities' commands, called from a page through the bridge.
#include <gtest/gtest.h>

#include "context/permissions/uncalled_commands.h"
#include "umbra/bridge/page_calls.h"
#include "umbra/framework/bridge_test_app.h"

namespace umbra {
namespace {

using bridge_testing::Answer;
using bridge_testing::BridgeApp;

// Calls come from the main window unless a window label is given, so only main's state changes.
TEST(BuiltinCommands, GrantedWindowCommandsActOnTheRealWindow) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    Answer a = s.call("plugin:window|minimize");
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(a.payload, "null");
    EXPECT_TRUE(s.state("main").minimized);
    EXPECT_FALSE(s.state("other").minimized);

    // Two grant entries, one answer.
    a = s.call("plugin:window|is_maximized");
    EXPECT_EQ(a.payload, "false");
    // times counts how often the page received an answer for one call.
    EXPECT_EQ(a.times, 1);
    EXPECT_TRUE(s.call("plugin:window|toggle_maximize").ok);
    EXPECT_EQ(s.call("plugin:window|is_maximized").payload, "true");
    // Toggles main back from maximized to not maximized.
    EXPECT_TRUE(s.call("plugin:window|internal_toggle_maximize").ok);
    EXPECT_FALSE(s.state("main").maximized);
    // A window that may not be maximized ignores the title bar's double click.
    s.state("main").maximizable = false;
    EXPECT_TRUE(s.call("plugin:window|internal_toggle_maximize").ok);
    EXPECT_FALSE(s.state("main").maximized);

    // Cleared first, so the log holds only the entry produced by the dragging call.
    s.backend->log.clear();
    EXPECT_TRUE(s.call("plugin:window|start_dragging").ok);
    EXPECT_EQ(s.backend->log, std::vector<std::string>{"start_dragging main"});
  });
}

// Closing is counted as a request. Here the window still exists afterwards but is hidden, which is
// the outcome of the test app's close handling.
TEST(BuiltinCommands, CloseIsARequestThatTheWindowEventHandlersDecide) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    Answer a = s.call("plugin:window|close");
    EXPECT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(s.close_requests, 1);
    ASSERT_TRUE(s.backend->window_by_label("main"));
    EXPECT_FALSE(s.state("main").visible);
  });
}

TEST(BuiltinCommands, WindowQueries) {
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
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
    // Payloads are compared as parsed JSON, so key order and spacing do not matter.
    for (const auto& [cmd, json] : cases) {
      Answer a = s.call("plugin:window|" + cmd);
      EXPECT_TRUE(a.ok) << cmd << ": " << a.payload;
      EXPECT_EQ(Json::parse(a.payload), Json::parse(json)) << cmd;
    }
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
    // x = -5 lies left of the only monitor, which spans 0 to 1920, so the answer is JSON null.
    EXPECT_EQ(s.call("plugin:window|monitor_from_point", {{"x", -5}, {"y", 100}}).payload, "null");
    Answer bad = s.call("plugin:window|monitor_from_point", {{"x", "left"}});
    EXPECT_FALSE(bad.ok);
    // An argument of the wrong type is reported with the argument name, the command name and the
    // expected kind.
    EXPECT_EQ(bad.payload, "invalid args `x` for command `monitor_from_point`: expected a number");
    // The label argument targets a window by name; a label that matches none gives "window not
    // found".
    Answer missing = s.call("plugin:window|title", {{"label", "nowhere"}});
    EXPECT_EQ(missing.payload, "window not found");
  });
}

TEST(BuiltinCommands, ResizeReachesTheWindowsListenersOnly) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    Answer listen =
        s.call("plugin:event|listen",
               {{"event", "umbra://resize"}, {"target", {{"kind", "Any"}}}, {"handler", 5}});
    ASSERT_TRUE(listen.ok) << listen.payload;
    // A successful listen answers with the new listener id as a decimal number; unlisten needs
    // this id later.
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
    // Exactly one script runs, and it calls handler 5, the Any-target listener. Handler 9, whose
    // target is other, stays silent for main's resize.
    EXPECT_EQ(b.scripts, std::vector<std::string>{run_callback_script(5, data)});
    // Another window's resize is not main's page's business.
    b.scripts.clear();
    // Neither of main's listeners is run for other's resize, so no script reaches the page.
    b.deliver_window_event(s.window("other"), Resized{{10, 10}});
    EXPECT_TRUE(b.scripts.empty());

    // Unlisten takes the event name plus the id that listen returned; after it, main's resize
    // produces no script.
    ASSERT_TRUE(s.call("plugin:event|unlisten", {{"event", "umbra://resize"}, {"eventId", id}}).ok);
    b.scripts.clear();
    b.deliver_window_event(s.window("main"), Resized{{800, 600}});
    EXPECT_TRUE(b.scripts.empty());
  });
}

TEST(BuiltinCommands, EmitReachesListenersOfTheName) {
  BridgeApp s;
  s.run([&](TestBackend& b, Manager&) {
    ASSERT_TRUE(s.call("plugin:event|listen", {{"event", "app:saved"}, {"handler", 3}}).ok);
    ASSERT_TRUE(s.call("plugin:event|listen", {{"event", "app:other"}, {"handler", 4}}).ok);
    b.scripts.clear();
    ASSERT_TRUE(s.call("plugin:event|emit", {{"event", "app:saved"}, {"payload", {{"n", 1}}}}).ok);
    // Delivery of the emit is waited for by pumping until a script appears, rather than checked at
    // once.
    b.pump_until([&] { return !b.scripts.empty(); });
    ASSERT_EQ(b.scripts.size(), 1u);
    EXPECT_NE(b.scripts[0].find("runCallback(3,"), std::string::npos) << b.scripts[0];
    EXPECT_NE(b.scripts[0].find(R"("payload":{"n":1})"), std::string::npos);

    // A name containing a space is rejected when listen is called, not when an event is emitted.
    Answer bad = s.call("plugin:event|listen", {{"event", "no spaces"}, {"handler", 3}});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.payload.find("Event name must include only alphanumeric characters"),
              std::string::npos);
  });
}

TEST(BuiltinCommands, AppPathWebviewAndResources) {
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
    // The segments are joined and normalized: "a/../b/c" becomes "b/c".
    EXPECT_EQ(s.call("plugin:path|join", {{"paths", {"a", "../b", "c"}}}).payload, R"("b/c")");
    EXPECT_EQ(s.call("plugin:path|basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}).payload,
              R"("y")");
    EXPECT_EQ(s.call("plugin:path|is_absolute", {{"path", "/x"}}).payload, "true");
    // 99 lies outside the numbered base directories, so the argument itself is rejected.
    EXPECT_EQ(
        s.call("plugin:path|resolve_directory", {{"directory", 99}}).payload,
        "invalid args `directory` for command `resolve_directory`: expected a base directory");

    struct Held : Resource {};
    // Each window has its own resource table, so the id is valid only for main.
    std::uint32_t rid = m.resources(s.window("main")).add(std::make_shared<Held>());
    // Another window's table does not hold it.
    EXPECT_FALSE(s.call("plugin:resources|close", {{"rid", rid}}, "other").ok);
    EXPECT_TRUE(s.call("plugin:resources|close", {{"rid", rid}}).ok);
    Answer again = s.call("plugin:resources|close", {{"rid", rid}});
    // A second close fails because the first one removed the id.
    EXPECT_EQ(again.payload, "resource id " + std::to_string(rid) + " is invalid");
  });
}

// Granted, but served by no facility: image, menu and tray have no commands of their own.
TEST(BuiltinCommands, CommandsTheWebApplicationNeverCallsAreNotFound) {
  // Each entry is a full "plugin:x|y" name, and the error names only the part after '|': "Command
  // y not found".
  BridgeApp s;
  s.run([&](TestBackend&, Manager&) {
    for (std::string_view name : nalvio::context::kUncalledCommands) {
      const std::string cmd(name);
      Answer a = s.call(cmd);
      EXPECT_FALSE(a.ok) << cmd;
      EXPECT_EQ(a.payload, "Command " + cmd.substr(cmd.find('|') + 1) + " not found");
    }
  });
}

}  // namespace
}  // namespace umbra
