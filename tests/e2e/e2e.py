#!/usr/bin/env python3
"""End-to-end cases of the real program. Usage: e2e.py CASE PROGRAM ARTIFACT_DIR"""
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Failure, Session, check, wait_for  # noqa: E402

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def size_of(s, win):
    g = s.geometry(win)
    return int(g["Width"]), int(g["Height"])


@case
def window_opens_undecorated_at_its_content_size(program, artifacts):
    with Session(program) as s:
        p = s.launch()
        win = s.main_window()
        wait_for(lambda: size_of(s, win) == (1280, 800), "a 1280x800 window")
        hints = s.xprop(win, "WM_NORMAL_HINTS")
        check("minimum size: 960 by 600" in hints, "minimum size hint missing:\n" + hints)
        motif = s.xprop(win, "_MOTIF_WM_HINTS")
        # flags, functions, decorations...: decorations 0 means no frame and no title bar.
        fields = [f.strip() for f in motif.split("=", 1)[1].split(",")] if "=" in motif else []
        check(len(fields) >= 3 and fields[2] == "0x0", "window asks for decorations: " + motif)
        # The window shows the same 32 x 32 picture as the tray icon.
        icon = s.xprop(win, "_NET_WM_ICON")
        check("Icon (32 x 32)" in icon or "32, 32," in icon.replace("\n", " "), "no 32x32 window icon:\n" + icon[:200])
        check(p.poll() is None, "the program ended on its own")
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


@case
def window_manager_keeps_the_minimum_size(program, artifacts):
    with Session(program, window_manager=True) as s:
        p = s.launch()
        win = s.main_window()
        wait_for(lambda: size_of(s, win) == (1280, 800), "a 1280x800 window")
        frame = s.xprop(win, "_NET_FRAME_EXTENTS")
        check("= 0, 0, 0, 0" in frame or "not found" in frame, "the window manager drew a frame: " + frame)
        s.xdotool("windowsize", str(win), "800", "500")
        time.sleep(1.0)  # let the window manager apply (or refuse) the request
        w, h = size_of(s, win)
        check(w >= 960 and h >= 600, "shrunk below the minimum: %dx%d" % (w, h))
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


@case
def quit_signals_end_with_zero(program, artifacts):
    for sig in (signal.SIGTERM, signal.SIGINT):
        with Session(program) as s:
            p = s.launch()
            s.main_window()
            p.send_signal(sig)
            code = s.wait_exit(p)
            check(code == 0, "%s gave exit code %d" % (sig.name, code))


@case
def command_line_arguments_change_nothing(program, artifacts):
    with Session(program) as s:
        p = s.launch("--display=:9999", "--gtk-module=no-such-module", "--name=Other", "--class=Other",
                     "--sync", "--help", "extra")
        win = s.main_window()
        wait_for(lambda: size_of(s, win) == (1280, 800), "a 1280x800 window")
        check("Other" not in s.xprop(win, "WM_CLASS"), "GTK acted on --class")
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


@case
def missing_runtime_shows_the_dialog_then_ends_with_101(program, artifacts):
    with Session(program) as s:
        empty = os.path.join(s.root, "no-runtime")
        os.mkdir(empty)
        p = s.launch(env_extra={"WEBKIT_EXEC_PATH": empty})
        dialog = wait_for(lambda: s.search(["--name", "^Error$"]), "the missing-runtime dialog")[0]
        s.screenshot(os.path.join(artifacts, "missing-runtime-dialog.png"))
        check(len(s.search(["--name", "^Error$"])) == 1, "more than one dialog")
        check(not s.search(["--name", "^Nalvio$"]), "a main window exists beside the dialog")
        s.xdotool("windowfocus", "--sync", str(dialog))
        s.xdotool("key", "--clearmodifiers", "Return")
        code = s.wait_exit(p)
        err = p.stderr.read().decode(errors="replace")
        check(code == 101, "exit code %d, stderr: %s" % (code, err))
        check("Failed to setup app: " in err, "no start-up failure message: " + err)


def wait_rendered(s, win, shot):
    """The page drew its pictures and text: far more colours than a blank view."""
    def rendered():
        s.screenshot(shot, win)
        colours = s.run(["identify", "-format", "%k", shot]).stdout.strip()
        return colours.isdigit() and int(colours) > 50

    wait_for(rendered, "the page to render", interval=0.5)


@case
def page_renders_from_the_embedded_table(program, artifacts):
    with Session(program) as s:
        p = s.launch()
        win = s.main_window()
        wait_rendered(s, win, os.path.join(artifacts, "main-window.png"))
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


def hide_through_window_manager(s, win):
    """A real close request: the window manager sends WM_DELETE_WINDOW."""
    s.run(["wmctrl", "-i", "-c", hex(win)])
    wait_for(lambda: not s.is_viewable(win), "the window to hide")


def same_picture(s, a, b, tolerance=0):
    """Pixels that differ, at most tolerance of them (anti-aliasing varies between processes)."""
    out = s.run(["compare", "-metric", "AE", "-fuzz", "5%", a, b, "null:"])
    try:
        return float(out.stderr.split()[0]) <= tolerance
    except (ValueError, IndexError):
        return False


def settled_picture(s, win, path):
    """A screenshot once the page has stopped changing."""
    wait_rendered(s, win, path)
    previous = path + ".previous.png"

    def still():
        os.replace(path, previous)
        s.screenshot(path, win)
        return same_picture(s, path, previous)

    wait_for(still, "the page to settle", interval=0.5)
    os.remove(previous)
    return path


@case
def client_route_reload_falls_back_to_index(program, artifacts):
    """program: the route probe, the real program opening the page it is given."""
    shots = {}
    for page in ("index.html", "ventas/nueva"):
        with Session(program) as s:
            p = s.launch(page)
            win = s.main_window()
            shots[page] = settled_picture(s, win, os.path.join(artifacts, "route-%s.png" % page.replace("/", "-")))
            p.send_signal(signal.SIGTERM)
            check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")
            if page == "ventas/nueva":
                # The same page as the root, up to the anti-aliased edges of a picture.
                check(same_picture(s, shots["index.html"], shots[page], tolerance=1000),
                      "/ventas/nueva did not show index.html")


@case
def close_request_hides_and_keeps_the_page(program, artifacts):
    with Session(program, window_manager=True) as s:
        p = s.launch(env_extra={"UMBRA_REPORT_LOAD_FINISHED": "1"})
        win = s.main_window()
        before = settled_picture(s, win, os.path.join(artifacts, "before-close.png"))
        after = os.path.join(artifacts, "after-raise.png")
        hide_through_window_manager(s, win)
        time.sleep(0.5)
        check(p.poll() is None, "closing the window ended the program")
        # A second launch brings the same window back, page untouched (a reload
        # would show a blank view first and draw again).
        later = s.launch()
        check(s.wait_exit(later) == 0, "the later launch did not end with 0")
        wait_for(lambda: s.is_viewable(win), "the window to come back")

        def unchanged():
            s.screenshot(after, win)
            return same_picture(s, before, after)

        wait_for(unchanged, "the raised window to show the page as it was", interval=0.3)
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")
        loads = p.stderr.read().decode(errors="replace").count("load-finished")
        check(loads == 1, "the page was loaded %d times" % loads)


@case
def later_launches_hand_over_and_raise_the_first(program, artifacts):
    with Session(program, window_manager=True, tray=True) as s:
        first = s.launch()
        win = s.main_window()
        # The tray icon comes last in the start: every window of the first instance exists now.
        tray_icon(s)
        windows_before = sorted(s.search_any(["--name", "^Nalvio$"]))
        for args in ([], ["--flag", "a|b", "file name.txt"]):
            hide_through_window_manager(s, win)
            later = s.launch(*args)
            code = s.wait_exit(later)
            check(code == 0, "later launch %r ended with %d" % (args, code))
            wait_for(lambda: s.is_viewable(win), "the first window to come forward")
            check(sorted(s.search_any(["--name", "^Nalvio$"])) == windows_before, "the later launch made a window")
        check(first.poll() is None, "the first instance ended")
        first.send_signal(signal.SIGTERM)
        check(s.wait_exit(first) == 0, "SIGTERM did not end the program with 0")


@case
def a_killed_first_instance_leaves_no_stale_guard(program, artifacts):
    with Session(program) as s:
        first = s.launch()
        s.main_window()
        first.send_signal(signal.SIGKILL)
        s.wait_exit(first)
        wait_for(lambda: not s.search(["--name", "^Nalvio$"]), "the killed window to go")
        second = s.launch()
        s.main_window()
        check(second.poll() is None, "the next launch did not start as a full instance")
        second.send_signal(signal.SIGTERM)
        check(s.wait_exit(second) == 0, "SIGTERM did not end the program with 0")


def tray_icon(s):
    """The program's icon: its own window embedded in the notification area
    (trayer keeps a 1x1 window of its own there)."""
    trayer = s.search(["--class", "trayer"])[0]

    def embedded():
        tree = s.run(["xwininfo", "-tree", "-id", str(trayer)]).stdout
        ids = [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*\"nalvio\".*\s(\d+)x\d+\+", tree, re.M)
               if int(m.group(2)) > 1]
        return [i for i in ids if s.is_viewable(i)]

    return wait_for(embedded, "the tray icon to be embedded")[0]


def click(s, window, button):
    s.xdotool("mousemove", "--window", str(window), "8", "8")
    s.xdotool("click", str(button))


@case
def tray_left_click_raises_and_right_click_menu_quits(program, artifacts):
    with Session(program, window_manager=True, tray=True) as s:
        p = s.launch()
        win = s.main_window()
        icon = tray_icon(s)
        hide_through_window_manager(s, win)
        click(s, icon, 1)
        wait_for(lambda: s.is_viewable(win), "a left click to raise the window")
        hide_through_window_manager(s, win)
        click(s, icon, 3)
        time.sleep(0.5)
        menus = wait_for(lambda: [w for w in s.search(["--name", ""]) if w not in (win, icon)
                                  and "_NET_WM_WINDOW_TYPE_POPUP_MENU" in s.xprop(w, "_NET_WM_WINDOW_TYPE")],
                         "the tray menu")
        check(not s.is_viewable(win), "a right click raised the window")
        s.screenshot(os.path.join(artifacts, "tray-menu.png"))
        g = s.geometry(menus[0])
        x = int(g["Absolute upper-left X"]) + int(g["Width"]) // 2
        y = int(g["Absolute upper-left Y"]) + int(g["Height"]) * 3 // 4  # the second item: "Salir"
        s.xdotool("mousemove", str(x), str(y))
        time.sleep(0.3)
        s.xdotool("click", "1")
        code = s.wait_exit(p)
        check(code == 0, "\"Salir\" ended the program with %d" % code)


def main():
    name, program, artifacts = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(artifacts, exist_ok=True)
    try:
        CASES[name](program, artifacts)
    except Failure as e:
        print("FAILED: %s: %s" % (name, e), file=sys.stderr)
        return 1
    print("passed: " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
