#!/usr/bin/env python3
"""End-to-end cases of the real program. Usage: e2e.py CASE PROGRAM ARTIFACT_DIR"""
import os
import re
import signal
import subprocess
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
        dialog = s.wait_while_running(lambda: s.search(["--name", "^Error$"]), "the missing-runtime dialog")[0]
        shot = os.path.join(artifacts, "missing-runtime-dialog.png")
        # The error icon is drawn: the theme's dialog-error is a red disc, and nothing else there is red.
        # The dialog may map before it has painted, so look again until it has.
        wait_for(lambda: red_pixels(s, s.screenshot(shot, dialog)) > 400, "the error icon in the dialog",
                 interval=0.3)
        check(len(s.search(["--name", "^Error$"])) == 1, "more than one dialog")
        check(not s.search(["--name", "^Nalvio$"]), "a main window exists beside the dialog")
        s.xdotool("windowfocus", "--sync", str(dialog))
        s.xdotool("key", "--clearmodifiers", "Return")
        code = s.wait_exit(p)
        err = p.stderr.read().decode(errors="replace")
        check(code == 101, "exit code %d, stderr: %s" % (code, err))
        check("Failed to setup app: " in err, "no start-up failure message: " + err)


def red_pixels(s, picture):
    raw = subprocess.run(["convert", picture, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return sum(1 for i in range(0, len(raw) - 2, 3)
               if raw[i] >= 128 and raw[i + 1] < 90 and raw[i + 2] < 90)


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
        for args in ([], ["--flag", "a|b", "file name.txt"]):
            hide_through_window_manager(s, win)
            # Taken once the close has been handled, so after the tray's set-up
            # (same main thread), which makes windows of that name too.
            windows_before = sorted(s.search_any(["--name", "^Nalvio$"]))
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


def later_launch_hands_over(s, env):
    """A first instance and a later launch in one environment: the later one ends with 0 and makes no window."""
    first = s.spawn([s.program], env=env)
    s.main_window()
    later = s.spawn([s.program], env=env)
    # Unguarded, it would run on as a second instance with a window of its own.
    code = s.wait_exit(later)
    check(code == 0, "the later launch ended with %d" % code)
    first.send_signal(signal.SIGTERM)
    check(s.wait_exit(first) == 0, "SIGTERM did not end the program with 0")
    err = first.stderr.read().decode(errors="replace")
    check("guard unavailable" not in err, "the first instance ran unguarded: " + err)


@case
def the_guard_holds_with_a_long_runtime_folder(program, artifacts):
    with Session(program) as s:
        # Far past the 108 bytes a socket's address holds.
        folder = os.path.join(s.root, "runtime")
        while len(folder) < 200:
            folder = os.path.join(folder, "r" * 40)
            os.mkdir(folder, 0o700)
        env = dict(s.env, XDG_RUNTIME_DIR=folder)
        later_launch_hands_over(s, env)


ANOTHER_USER = "61234"


def as_another_user(*argv):
    return subprocess.run(["setpriv", "--reuid=" + ANOTHER_USER, "--regid=" + ANOTHER_USER, "--clear-groups",
                           *argv], capture_output=True, text=True)


@case
def another_user_cannot_switch_the_guard_off(program, artifacts):
    if os.geteuid() != 0:
        print("skipped: acting as another user (setpriv --reuid) needs root")
        return
    # Where a runtime folder used to be made without XDG_RUNTIME_DIR, open to anyone to plant first.
    planted = "/tmp/umbra-runtime-%d" % os.geteuid()
    plants = [("a folder", ["mkdir", "-m", "0755", planted]), ("a link", ["ln", "-s", "/", planted]),
              ("a file", ["touch", planted])]
    if os.path.lexists(planted):
        print("%s exists already (not this test's to remove): tried without planting there" % planted)
        plants = [("nothing", None)]
    for what, argv in plants:
        if argv:
            r = as_another_user(*argv)
            check(r.returncode == 0, "another user could not plant %s: %s" % (what, r.stderr))
        try:
            with Session(program) as s:
                env = dict(s.env)
                del env["XDG_RUNTIME_DIR"]
                # Nor can another user reach into the user's own folders, where the guard goes instead.
                r = as_another_user("mkdir", os.path.join(env["XDG_CACHE_HOME"], "planted"))
                check(r.returncode != 0, "another user could write into the user's cache folder")
                later_launch_hands_over(s, env)
        finally:
            if not argv:
                pass
            elif os.path.isdir(planted) and not os.path.islink(planted):
                os.rmdir(planted)
            else:
                os.unlink(planted)


@case
def storage_that_cannot_be_kept_is_reported_and_the_program_runs(program, artifacts):
    with Session(program) as s:
        blocker = os.path.join(s.root, "not-a-folder")
        open(blocker, "w").close()
        p = s.launch(env_extra={"XDG_DATA_HOME": blocker})
        s.main_window()
        check(p.poll() is None, "the program ended")
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")
        err = p.stderr.read().decode(errors="replace")
        line = ("umbra: the web view's storage cannot be kept between runs: %s/app.nalvio.desktop: "
                "Not a directory\n" % blocker)
        check(err.count(line) == 1, "no line about the storage:\n" + err)


def placed(s, window):
    """Where a window is on the screen, if it is viewable there."""
    g = s.geometry(window)
    if g.get("Map State") != "IsViewable":
        return None
    return tuple(int(g[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def tray_icon(s):
    """The program's icon: the window embedded in the notification area (trayer keeps
    a 1x1 window of its own there), once it stays where a click finds it."""
    # Waited for again: the panel can be unmapped for a moment while it takes the icon.
    trayer = s.wait_while_running(lambda: s.search(["--class", "trayer"]), "the notification area")[0]
    seen = []

    def settled():
        tree = s.run(["xwininfo", "-tree", "-id", str(trayer)]).stdout
        # A window of a program's own (it has a class), not trayer's, larger than 1x1.
        ids = [int(m.group(1), 16) for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*: \((\S+) .*\s(\d+)x(\d+)\+", tree, re.M)
               if m.group(2) != '"trayer"' and int(m.group(3)) > 1 and int(m.group(4)) > 1]
        icons = [(i, placed(s, i)) for i in ids]
        icons = [(i, at) for i, at in icons if at]
        panel = placed(s, trayer)
        now = (panel, icons[:1])
        same = seen == [now]
        seen[:] = [now]
        # The icon is embedded before the window manager has grown and moved the
        # panel to hold it: until then it lies outside the panel, where a click misses.
        if not (icons and panel and same):
            return None
        (px, py, pw, ph), (ix, iy, iw, ih) = panel, icons[0][1]
        inside = px <= ix and py <= iy and ix + iw <= px + pw and iy + ih <= py + ph
        return icons[0][0] if inside else None

    try:
        return wait_for(settled, "the tray icon to settle in the notification area")
    except Failure as e:
        raise Failure("%s (panel and icon at %s)" % (e, seen))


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


def stand_in(s, name, *args):
    from private_bus import stand_in as start_stand_in
    p = start_stand_in(name, s.bus, *args, timeout=180.0)
    s.procs.append(p.proc)
    return p


def window_icon_argb(s, win):
    """The window's _NET_WM_ICON as A, R, G, B bytes, width and height first."""
    out = s.run(["xprop", "-id", str(win), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"]).stdout
    values = [int(v) for v in out.split("=", 1)[1].replace("\n", " ").split(",")]
    w, h = values[0], values[1]
    return w, h, b"".join(v.to_bytes(4, "big") for v in values[2:2 + w * h]).hex()


@case
def tray_through_a_status_notifier_host(program, artifacts):
    import json
    import re
    with Session(program, window_manager=True, session_bus=True) as s:
        host = stand_in(s, "stand_in_tray_host")
        p = s.launch()
        win = s.main_window()
        m = host.wait_line(r"^REGISTERED (\S+) (\S+)$")[1]
        service = m.group(1)
        props = json.loads(host.command("props", r"^REPLY (.*)").group(1))[0]
        w, h, icon = window_icon_argb(s, win)
        check((w, h) == (32, 32) and props["IconPixmap"] == [[32, 32, icon]],
              "the tray picture is not the default window icon")
        check(props["Status"] == "Active" and props["Title"] == "Nalvio" and props["ToolTip"][2] == "Nalvio",
              "status and title: %s" % {k: props[k] for k in ("Status", "Title", "ToolTip")})
        check(props["ItemIsMenu"] is False, "the host would open the menu on a left click")
        layout = json.loads(host.command("layout", r"^REPLY (.*)").group(1))
        items = [(i[0], i[1]["label"]) for i in layout[1][2]]
        check(items == [(1, "Abrir Nalvio"), (2, "Salir")], "menu %s" % items)
        for trigger in ("item Activate ii [5, 5]", "menu Event isvu [1, \"clicked\", 0, 0]"):
            hide_through_window_manager(s, win)
            host.command(trigger, r"^REPLY")
            wait_for(lambda: s.is_viewable(win), "%s to raise the window" % trigger)
        hide_through_window_manager(s, win)
        host.command("menu Event isvu [2, \"clicked\", 0, 0]", r"^(REPLY|ERROR)")
        code = s.wait_exit(p)
        check(code == 0, "\"Salir\" ended the program with %d" % code)
        host.wait_line(r"^UNREGISTERED " + re.escape(service))


@case
def closed_window_comes_back_where_it_was(program, artifacts):
    with Session(program, window_manager=True, tray=True, session_bus=True) as s:
        p = s.launch()
        win = s.main_window()
        icon = tray_icon(s)
        frame = lambda: {k: int(s.geometry(win)[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                                "Width", "Height")}
        s.run(["wmctrl", "-i", "-r", hex(win), "-e", "0,50,60,1100,700"])
        want = {"Absolute upper-left X": 50, "Absolute upper-left Y": 60, "Width": 1100, "Height": 700}
        seen = []

        def moved():
            seen[:] = [frame()]
            return seen[0] == want

        try:
            wait_for(moved, "the window manager to move the window")
        except Failure as e:
            raise Failure("%s (it is at %s)" % (e, seen))

        def open_item():
            click(s, icon, 3)
            menu = wait_for(lambda: [w for w in s.search(["--name", ""]) if w not in (win, icon)
                                     and "_NET_WM_WINDOW_TYPE_POPUP_MENU" in s.xprop(w, "_NET_WM_WINDOW_TYPE")],
                            "the tray menu")[0]
            g = s.geometry(menu)
            s.xdotool("mousemove", str(int(g["Absolute upper-left X"]) + int(g["Width"]) // 2),
                      str(int(g["Absolute upper-left Y"]) + int(g["Height"]) // 4))
            time.sleep(0.3)
            s.xdotool("click", "1")

        triggers = [
            ("a later launch", lambda: check(s.wait_exit(s.launch()) == 0, "the later launch failed")),
            ("a left click on the XEmbed icon", lambda: click(s, icon, 1)),
            ("\"Abrir Nalvio\" in the XEmbed menu", open_item),
        ]
        for what, trigger in triggers:
            hide_through_window_manager(s, win)
            trigger()
            wait_for(lambda: s.is_viewable(win), what + " to raise the window")
            check(frame() == want, "after %s the window is at %s" % (what, frame()))

        # The desktop's StatusNotifier host comes: the same through it.
        host = stand_in(s, "stand_in_tray_host")
        host.wait_line(r"^REGISTERED ")
        for trigger in ("item Activate ii [5, 5]", "menu Event isvu [1, \"clicked\", 0, 0]"):
            hide_through_window_manager(s, win)
            host.command(trigger, r"^REPLY")
            wait_for(lambda: s.is_viewable(win), trigger + " to raise the window")
            check(frame() == want, "after %s the window is at %s" % (trigger, frame()))
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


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
