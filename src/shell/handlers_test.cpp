/*
 * Drives the shell's tray set-up, tray and menu handlers, close-to-tray window handler and raise
 * sequence through a ShellApp on the test backend. Each test starts the event loop and runs a
 * script on its first turn. The script works against the backend's recorded windows, trays, menus
 * and call log, and ends the loop with app.exit unless the event under test does. Clearing b.log
 * before the trigger keeps start-up calls out of the expected sequence. b.fail names the backend
 * operations that should report failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/test_app.h"

namespace nalvio {
namespace {

using shell_testing::ShellApp;
using umbra::MouseButton;
using umbra::MouseButtonState;
using umbra::TestBackend;
using umbra::TrayIconEvent;

// Resolves the window labelled "main" to its recorded state. The window must exist, since the
// optional is dereferenced and windows.at throws on an unknown id.
umbra::WindowState& main_state(TestBackend& b) {
  return b.windows.at(*b.window_by_label("main")).state;
}
// Set-up creates exactly one tray, as the first test checks, so the first map entry is that tray.
umbra::TrayId the_tray(TestBackend& b) { return b.trays.begin()->first; }
// Only the kind is set; every other field of the event keeps its default.
TrayIconEvent tray_event(decltype(TrayIconEvent::kind) kind) {
  TrayIconEvent event;
  event.kind = kind;
  return event;
}

TEST(SetupTray, BuildsTwoItemMenuAndIconFromDefaultIcon) {
  ShellApp s;
  int code = s.run([](TestBackend& b, umbra::AppHandle& app) {
    ASSERT_EQ(b.trays.size(), 1u);
    const auto& spec = b.trays.begin()->second.spec;
    // The tray id is the process id followed by "-1", for example "4321-1" for process 4321.
    EXPECT_EQ(spec.id, std::to_string(getpid()) + "-1");
    EXPECT_FALSE(spec.menu_on_left_click);
    EXPECT_EQ(spec.title, "Nalvio");  // the framework's default: the product name
    // Comparing data pointers rather than contents checks that the tray shares the default icon's
    // pixel buffer instead of holding its own copy.
    EXPECT_EQ(spec.icon.rgba.data(), app.default_window_icon()->rgba.data());
    ASSERT_TRUE(spec.menu.has_value());
    const auto& items = b.menus.at(*spec.menu);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(b.menu_items.at(items[0]).id, "open");
    EXPECT_EQ(b.menu_items.at(items[0]).text, "Abrir Nalvio");
    EXPECT_EQ(b.menu_items.at(items[1]).id, "quit");
    EXPECT_EQ(b.menu_items.at(items[1]).text, "Salir");
    for (auto id : items) {
      EXPECT_TRUE(b.menu_items.at(id).enabled);
      EXPECT_FALSE(b.menu_items.at(id).accelerator.has_value());
    }
    app.exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(SetupTray, EachFailingStepEndsStartUpAndLeavesNothingBehind) {
  // Each operation is made to fail in turn. A failed start-up returns 101 and writes that
  // operation's own error after the set-up prefix.
  for (const char* op : {"create_menu_item", "create_menu", "create_tray"}) {
    SCOPED_TRACE(op);
    ShellApp s([op](TestBackend& b) { b.fail.insert(op); });
    ::testing::internal::CaptureStderr();
    int code = s.run([](TestBackend&, umbra::AppHandle&) {});
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_NE(err.find(std::string("Failed to setup app: ") + op + " failed"), std::string::npos)
        << err;
    // Even when only create_tray fails, the menu and both items made before it must be gone as
    // well.
    EXPECT_TRUE(s.backend->trays.empty());
    EXPECT_TRUE(s.backend->menus.empty());
    EXPECT_TRUE(s.backend->menu_items.empty());
  }
}

enum class Start { Hidden, Minimized, Background };
enum class Trigger { OpenItem, LeftRelease, SecondLaunch };

TEST(RaiseSequence, EveryTriggerBringsTheWindowForwardFromEveryState) {
  for (Start start : {Start::Hidden, Start::Minimized, Start::Background}) {
    for (Trigger trigger : {Trigger::OpenItem, Trigger::LeftRelease, Trigger::SecondLaunch}) {
      // Tags each case with start times ten plus trigger, so Minimized with SecondLaunch shows as
      // 12.
      SCOPED_TRACE(static_cast<int>(start) * 10 + static_cast<int>(trigger));
      ShellApp s;
      s.run([&](TestBackend& b, umbra::AppHandle& app) {
        auto& st = main_state(b);
        st.visible = start != Start::Hidden;
        st.minimized = start == Start::Minimized;
        st.focused = false;
        b.log.clear();
        switch (trigger) {
          case Trigger::OpenItem:
            b.deliver_menu_event("open");
            break;
          case Trigger::LeftRelease:
            b.deliver_tray_event(
                the_tray(b), tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Up}));
            break;
          case Trigger::SecondLaunch:
            on_second_instance(app, {"/usr/bin/nalvio", "--x"}, "/tmp");
            break;
        }
        EXPECT_TRUE(st.visible);
        EXPECT_FALSE(st.minimized);
        EXPECT_TRUE(st.focused);
        // The order is fixed: show and unminimize come before set_focus, and all three run even
        // when the window was already visible.
        EXPECT_EQ(b.log,
                  (std::vector<std::string>{"show main", "unminimize main", "set_focus main"}));
        app.exit(0);
      });
    }
  }
}

TEST(RaiseSequence, FailuresAreIgnoredAndTheNextStepStillRuns) {
  // Two of the three steps report failure, yet the log still records all three, so a failed step
  // never stops the sequence.
  ShellApp s([](TestBackend& b) { b.fail = {"show", "unminimize"}; });
  s.run([](TestBackend& b, umbra::AppHandle& app) {
    b.log.clear();
    b.deliver_menu_event("open");
    EXPECT_EQ(b.log, (std::vector<std::string>{"show main", "unminimize main", "set_focus main"}));
    app.exit(0);
  });
}

TEST(TrayMenu, QuitEndsWithZeroFromAnyWindowState) {
  // Quit ends the loop with 0 without the script calling exit, whether the window is shown or
  // hidden.
  for (bool visible : {true, false}) {
    ShellApp s;
    int code = s.run([visible](TestBackend& b, umbra::AppHandle&) {
      main_state(b).visible = visible;
      b.deliver_menu_event("quit");
    });
    EXPECT_EQ(code, 0);
  }
}

TEST(TrayMenu, OtherIdsDoNothing) {
  // Ids are matched exactly, so a case change, a trailing space, a prefix or an extension all
  // miss.
  for (const char* id : {"Open", "QUIT", "quit ", "ope", "", "openn"}) {
    SCOPED_TRACE(id);
    ShellApp s;
    int code = s.run([id](TestBackend& b, umbra::AppHandle& app) {
      main_state(b).visible = false;
      b.log.clear();
      b.deliver_menu_event(id);
      EXPECT_TRUE(b.log.empty());
      // Exiting with 7 separates the script's own exit from a quit, which would end the run with
      // 0.
      app.exit(7);
    });
    EXPECT_EQ(code, 7);  // not ended by the event itself
  }
}

TEST(TrayIcon, OnlyALeftReleaseRaises) {
  struct Case {
    const char* name;
    TrayIconEvent event;
    bool raises;
  };
  std::vector<Case> cases = {
      {"left press", tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Down}),
       false},
      {"left release", tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Up}), true},
      {"right release", tray_event(umbra::TrayClick{MouseButton::Right, MouseButtonState::Up}),
       false},
      {"right press", tray_event(umbra::TrayClick{MouseButton::Right, MouseButtonState::Down}),
       false},
      {"middle release", tray_event(umbra::TrayClick{MouseButton::Middle, MouseButtonState::Up}),
       false},
      {"double click", tray_event(umbra::TrayDoubleClick{MouseButton::Left}), false},
      {"enter", tray_event(umbra::TrayEnter{}), false},
      {"move", tray_event(umbra::TrayMove{}), false},
      {"leave", tray_event(umbra::TrayLeave{}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellApp s;
    s.run([&](TestBackend& b, umbra::AppHandle& app) {
      // Hiding the window first makes visible a direct record of whether the event raised it.
      main_state(b).visible = false;
      b.deliver_tray_event(the_tray(b), c.event);
      EXPECT_EQ(main_state(b).visible, c.raises);
      app.exit(0);
    });
  }
}

TEST(TrayIcon, DoubleClickRaisesOnEachContainedRelease) {
  ShellApp s;
  s.run([](TestBackend& b, umbra::AppHandle& app) {
    auto tray = the_tray(b);
    int raises = 0;
    for (const TrayIconEvent& e :
         {tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Down}),
          tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Up}),
          tray_event(umbra::TrayDoubleClick{MouseButton::Left}),
          tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Up})}) {
      main_state(b).visible = false;
      b.deliver_tray_event(tray, e);
      raises += main_state(b).visible;
    }
    // The press and the double-click event itself do nothing, so only the two left releases count:
    // 2.
    EXPECT_EQ(raises, 2);
    app.exit(0);
  });
}

TEST(CloseToTray, CloseRequestHidesAndIsPreventedEvenWhenHideFails) {
  for (bool hide_fails : {false, true}) {
    SCOPED_TRACE(hide_fails);
    ShellApp s([hide_fails](TestBackend& b) {
      if (hide_fails) b.fail.insert("hide");
    });
    s.run([hide_fails](TestBackend& b, umbra::AppHandle& app) {
      auto id = *b.window_by_label("main");
      // The close request is reported as prevented, the window stays registered and the tray
      // survives. When hide fails, the window simply stays visible.
      EXPECT_TRUE(b.deliver_close_request(id));
      EXPECT_EQ(b.windows.count(id), 1u);
      EXPECT_EQ(main_state(b).visible, hide_fails);
      EXPECT_EQ(b.trays.size(), 1u);
      app.exit(0);
    });
  }
}

TEST(CloseToTray, OtherWindowEventsAreIgnored) {
  ShellApp s;
  s.run([](TestBackend& b, umbra::AppHandle& app) {
    auto id = *b.window_by_label("main");
    b.log.clear();
    // A resize, a focus loss and a move each leave the call log empty.
    b.deliver_window_event(id, umbra::Resized{{100, 100}});
    b.deliver_window_event(id, umbra::Focused{false});
    b.deliver_window_event(id, umbra::Moved{{5, 5}});
    EXPECT_TRUE(b.log.empty());
    app.exit(0);
  });
}

TEST(RaiseSequence, WithoutAMainWindowNothingHappensAndQuitStillWorks) {
  ShellApp s;
  int code = s.run([](TestBackend& b, umbra::AppHandle& app) {
    // The window goes away for real (destroyed by the platform), not through the shell.
    auto id = *b.window_by_label("main");
    b.deliver_window_event(id, umbra::Destroyed{});
    // Erasing the window after its Destroyed event makes get_webview_window miss, so each trigger
    // returns before making any call.
    b.windows.erase(id);
    b.log.clear();
    EXPECT_FALSE(app.get_webview_window("main").has_value());
    b.deliver_menu_event("open");
    b.deliver_tray_event(the_tray(b),
                         tray_event(umbra::TrayClick{MouseButton::Left, MouseButtonState::Up}));
    on_second_instance(app, {}, "");
    EXPECT_TRUE(b.log.empty());
    // The script never calls app.exit here: the quit item alone must end the run with 0.
    b.deliver_menu_event("quit");
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace nalvio
