"""The web application's title bar in the real web view, driven by real
pointer events: a double click on the drag region toggles maximize, the
maximize button restores, a drag moves the window, close hides it.

  titlebar_test.py PROBE      (under tests/gtk/with-display.sh)
"""
import functools
import os
import subprocess
import sys
import time

HANG_GUARD = 60
BAR_Y = 16          # middle of the 32-pixel bar
BUTTON_WIDTH = 46   # close, maximize, minimize from the right


# JavaScriptCore's shared_ptr releases, which UBSan's vptr check cannot see.
UBSAN_SUPP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gtk", "ubsan.supp")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import waiting  # noqa: E402
from waiting import Failure  # noqa: E402,F401

wait_for = functools.partial(waiting.wait_for, timeout=HANG_GUARD)


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=HANG_GUARD).stdout


def geometry(win):
    vals = {}
    for line in run("xwininfo", "-id", str(win)).splitlines():
        key, _, value = line.strip().partition(":")
        vals[key] = value.strip()
    return vals


def maximized(win):
    return "_NET_WM_STATE_MAXIMIZED_VERT" in run("xprop", "-id", str(win), "_NET_WM_STATE")


def attempt(action, pred, what, tries=4, wait=5):
    # The page's modules load after the window maps, at a pace the machine's
    # load decides: the first interaction is repeated until the page takes it.
    for _ in range(tries):
        action()
        try:
            return wait_for(pred, what, timeout=wait)
        except Failure:
            pass
    raise Failure("timed out waiting for " + what)


def click(win, x, y, repeat=1):
    run("xdotool", "mousemove", "--window", str(win), str(x), str(y))
    time.sleep(0.2)
    run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")


def width(win):
    return int(geometry(win)["Width"])


def main():
    probe = sys.argv[1]
    procs = [subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK" in run("xprop", "-root"), "the window manager")
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0",
                   UBSAN_OPTIONS="print_stacktrace=1:suppressions=" + UBSAN_SUPP)
        app = subprocess.Popen([probe, "--app-page"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        procs.append(app)
        win = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Nalvio$").split(), "the window")[0]
        attempt(lambda: click(win, 200, BAR_Y, repeat=2), lambda: maximized(win),
                "a double click on the drag region to maximize")

        click(win, width(win) - BUTTON_WIDTH - BUTTON_WIDTH // 2, BAR_Y)
        wait_for(lambda: not maximized(win), "the maximize button to restore")

        time.sleep(0.5)
        position = lambda: geometry(win).get("Absolute upper-left X")
        before = wait_for(position, "the window's position")
        run("xdotool", "mousemove", "--window", str(win), "200", str(BAR_Y))
        time.sleep(0.2)
        run("xdotool", "mousedown", "1")
        # Slow, as a hand would: the move starts once the page's call reaches
        # the native side, which must happen while the button is still down.
        for _ in range(40):
            time.sleep(0.05)
            run("xdotool", "mousemove_relative", "--", "4", "3")
        run("xdotool", "mouseup", "1")
        moved = lambda: position() not in (None, before)
        wait_for(moved, "a drag on the drag region to move the window")

        click(win, width(win) - BUTTON_WIDTH // 2, BAR_Y)
        wait_for(lambda: geometry(win).get("Map State") != "IsViewable", "the close button to hide the window")
        time.sleep(0.5)
        if app.poll() is not None:
            raise Failure("closing ended the program")
        print("title bar: maximize by double click, restore button, drag and close all work")
        return 0
    except Failure as e:
        print("FAIL " + str(e))
        return 1
    finally:
        for p in reversed(procs):
            p.kill()
            p.wait()


if __name__ == "__main__":
    sys.exit(main())
