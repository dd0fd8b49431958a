"""The GTK backend on a real X server, through backend_probe.

Run under with-display.sh: it gives each case its own Xvfb display and fresh
HOME/XDG folders. Each case starts the tools it needs (openbox, trayer, an
HTTP server) and the probe; all waits are hang guards, never timings.
    backend_tests.py CASE PROBE
"""
import functools
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HANG_GUARD = 60.0
HERE = os.path.dirname(os.path.abspath(__file__))


sys.path.insert(0, os.path.join(HERE, "..", "support"))
import waiting  # noqa: E402
from waiting import Failure, check  # noqa: E402,F401
from line_process import LineProcess  # noqa: E402
from private_bus import PrivateBus, stand_in  # noqa: E402
from openbox_ready import wait_until_handling_requests  # noqa: E402

wait_for = functools.partial(waiting.wait_for, timeout=HANG_GUARD, interval=0.05)


def sh(*args, check_rc=True):
    r = subprocess.run(args, capture_output=True, text=True, timeout=HANG_GUARD)
    if check_rc and r.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


started = []
probes = []


def start(*args, **kw):
    kw.setdefault("stdout", subprocess.DEVNULL)
    kw.setdefault("stderr", subprocess.DEVNULL)
    p = subprocess.Popen(args, **kw)
    started.append(p)
    return p


class Probe(LineProcess):
    def __init__(self, program, *args, env=None):
        e = dict(os.environ)
        e["LSAN_OPTIONS"] = "suppressions=%s/lsan.supp:print_suppressions=0" % HERE
        e["UBSAN_OPTIONS"] = "print_stacktrace=1:suppressions=%s/ubsan.supp" % HERE
        e.update(env or {})
        probes.append(self)
        super().__init__([program, *args], e, HANG_GUARD)

    @property
    def stderr(self):
        return self.errors

    def state(self):
        import json
        return json.loads(self.command("state", r"^STATE (\{.*)").group(1))

    def wait_exit(self):
        try:
            return self.proc.wait(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            raise Failure("probe did not end")


def main_window(probe):
    probe.wait_line(r"^WINDOW \d+")
    return wait_for(lambda: sh("xdotool", "search", "--name", "^Nalvio$", check_rc=False).split(), "the window")[0]


def geometry(wid):
    info = sh("xwininfo", "-id", wid)
    get = lambda key: re.search(key + r":\s+(\S+)", info).group(1)
    return {"w": int(get("Width")), "h": int(get("Height")), "x": int(get("Absolute upper-left X")),
            "y": int(get("Absolute upper-left Y")), "mapped": get("Map State") == "IsViewable"}


def window_manager():
    log = tempfile.NamedTemporaryFile(prefix="openbox-", suffix=".log", delete=False)
    wm = start("openbox", "--sm-disable", stderr=log)

    def while_running(pred, what):
        def ready():
            if wm.poll() is not None:
                raise Failure("openbox ended (%s): %s" % (wm.returncode, open(log.name).read()))
            return pred()
        return wait_for(ready, what)

    while_running(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in sh("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                                   check_rc=False), "openbox")
    wait_until_handling_requests(lambda *argv: sh(*argv, check_rc=False), while_running)


# ---------------------------------------------------------------- cases

def window_is_undecorated_at_its_content_size(program):
    p = Probe(program)
    wid = main_window(p)
    g = geometry(wid)
    check((g["w"], g["h"]) == (1280, 800), "content size %sx%s" % (g["w"], g["h"]))
    props = sh("xprop", "-id", wid, "WM_NAME", "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS")
    check('WM_NAME(STRING) = "Nalvio"' in props or 'WM_NAME(UTF8_STRING) = "Nalvio"' in props, props)
    check("program specified minimum size: 960 by 600" in props, props)
    motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)", props)
    check(motif, "no _MOTIF_WM_HINTS: " + props)
    flags, _functions, decorations = [int(v, 16) for v in motif.group(1).split(", ")[:3]]
    check(flags & 2 and decorations == 0, "decorations asked for: " + motif.group(1))
    s = p.state()
    check(s["inner"] == [1280.0, 800.0] and not s["decorated"] and s["title"] == "Nalvio", str(s))
    p.stop()


def window_manager_keeps_the_minimum_size(program):
    window_manager()
    p = Probe(program)
    wid = main_window(p)
    p.wait_line(r"^EVENT resized 1280x800")
    mark = len(p.snapshot())
    sh("xdotool", "windowsize", wid, "800", "500")
    m = p.wait_line(r"^EVENT resized (\d+)x(\d+)", mark)[1]
    w, h = int(m.group(1)), int(m.group(2))
    check(w >= 960 and h >= 600, "resized below the minimum: %dx%d" % (w, h))
    g = geometry(wid)
    check(g["w"] >= 960 and g["h"] >= 600, "X window below the minimum: %s" % g)
    frame = sh("xprop", "-id", wid, "_NET_FRAME_EXTENTS", check_rc=False)
    check("= 0, 0, 0, 0" in frame or "not found" in frame, "the window manager drew a frame: " + frame)
    p.stop()


def close_request_goes_through_the_handler(program):
    window_manager()
    # A handler that prevents the close: the window is only hidden.
    p = Probe(program, "--prevent-close")
    wid = main_window(p)
    wait_for(lambda: geometry(wid)["mapped"], "the window to map")
    sh("wmctrl", "-i", "-c", wid)  # WM_DELETE_WINDOW through the window manager
    p.wait_line(r"^EVENT close-requested")
    p.wait_line(r"^HIDDEN ok")
    wait_for(lambda: not geometry(wid)["mapped"], "the window to unmap")
    check(p.proc.poll() is None and "EVENT destroyed" not in p.snapshot(), "the window went away")
    p.command("op show", r"^OP show ok")
    wait_for(lambda: geometry(wid)["mapped"], "the window to map again")
    # The framework's own close goes the same way.
    p.command("op close", r"^OP close ok")
    check(p.snapshot().count("EVENT close-requested") == 2, "op close skipped the handler")
    p.stop()

    # No handler prevents it: the window is destroyed, later ops fail.
    p = Probe(program)
    main_window(p)
    p.command("op close", r"^OP close ok")
    p.wait_line(r"^EVENT close-requested")
    p.wait_line(r"^EVENT destroyed")
    p.command("op show", r"^OP show window not found")
    p.command("state", r"^STATE window not found")
    p.stop()


def window_ops_follow_the_request(program):
    import json
    window_manager()
    p = Probe(program)
    wid = main_window(p)
    wait_for(lambda: p.state()["focused"], "focus")
    cases = [  # (operation, field, expected value once the window manager has done it)
        ("minimize", "minimized", True),
        ("unminimize", "minimized", False),
        ("maximize", "maximized", True),
        ("toggle_maximize", "maximized", False),
        ("toggle_maximize", "maximized", True),
        ("unmaximize", "maximized", False),
        ("hide", "visible", False),
        ("show", "visible", True),
    ]
    for op, field, want in cases:
        p.command("op " + op, r"^OP %s ok" % op)
        wait_for(lambda: p.state()[field] == want, "%s: %s == %s" % (op, field, want))

    # Focus requests on a minimized or hidden window do nothing.
    p.command("op minimize", r"^OP minimize ok")
    wait_for(lambda: p.state()["minimized"], "minimized")
    p.command("op focus", r"^OP focus ok")
    p.command("op hide", r"^OP hide ok")
    p.command("op focus", r"^OP focus ok")
    s = p.state()
    check(not s["visible"] and not s["focused"], "focus showed the window: %s" % s)
    # Show, unminimize, focus: the window is back in front with focus.
    for op in ("show", "unminimize", "focus"):
        p.command("op " + op, r"^OP %s ok" % op)
    wait_for(lambda: (lambda s: s["visible"] and not s["minimized"] and s["focused"])(p.state()), "raised and focused")

    # The raise sequence in one go, from minimized, from hidden, from behind another window.
    raised = lambda: (lambda s: s["visible"] and not s["minimized"] and s["focused"])(p.state())
    for setup in ("minimize", "hide"):
        p.command("op " + setup, r"^OP %s ok" % setup)
        wait_for(lambda: not p.state()["focused"], "the window to lose focus after " + setup)
        p.command("raise", r"^RAISE ok ok ok$")
        wait_for(raised, "raised and focused from " + setup)
    other = start("xmessage", "-geometry", "400x200+400+300", "in front")
    wait_for(lambda: sh("xdotool", "search", "--onlyvisible", "--class", "xmessage", check_rc=False).split(), "xmessage")
    sh("xdotool", "windowactivate", "--sync", sh("xdotool", "search", "--onlyvisible", "--class", "xmessage").split()[0])
    wait_for(lambda: not p.state()["focused"], "the other window to take focus")
    p.command("raise", r"^RAISE ok ok ok$")
    wait_for(raised, "raised and focused from behind another window")
    other.terminate()

    # Start dragging with the button held moves the window for real.
    before = geometry(wid)
    p.wait_line(r'"kind":"width"')  # the page listens for presses
    mark = len(p.snapshot())
    sh("xdotool", "mousemove", "--window", wid, "400", "300", "mousedown", "1")
    p.wait_line(r"^OP drag ok", mark)
    # The window manager takes the pointer when it gets to the request: keep
    # moving until the window follows.
    def moved():
        sh("xdotool", "mousemove_relative", "--", "3", "2")
        return (geometry(wid)["x"], geometry(wid)["y"]) != (before["x"], before["y"])
    wait_for(moved, "the window to move")
    sh("xdotool", "mouseup", "1")

    # The developer tools open docked in the window, taking room from the page, and close again.
    page_height = lambda after: json.loads(p.wait_line(r'^IPC frame=\S+ body=(\{"id":\d+,"kind":"width".*)', after)[1]
                                           .group(1))["height"]
    for want in ("smaller", "whole"):
        mark = len(p.snapshot())
        p.command("op devtools", r"^OP devtools ok")
        h = page_height(mark)
        check((h < 800) if want == "smaller" else (h == 800), "page height %s with the tools %s" % (
            h, "open" if want == "smaller" else "closed"))
    p.stop()


def hidden_window_comes_back_where_it_was(program):
    window_manager()
    p = Probe(program, "--prevent-close")
    wid = main_window(p)
    wait_for(lambda: geometry(wid)["mapped"], "the window to map")
    frame = lambda: {k: geometry(wid)[k] for k in ("x", "y", "w", "h")}
    cases = [  # (how the window manager is asked to place it, where it must come back)
        (["xdotool", "windowmove", wid, "50", "60"], {"x": 50, "y": 60, "w": 1280, "h": 800}),
        (["xdotool", "windowsize", wid, "1000", "700"], {"x": 50, "y": 60, "w": 1000, "h": 700}),
        (["wmctrl", "-i", "-r", wid, "-e", "0,300,200,1100,650"], {"x": 300, "y": 200, "w": 1100, "h": 650}),
    ]
    for place, want in cases:
        sh(*place)
        wait_for(lambda: frame() == want, "%s to take effect" % " ".join(place))
        for back in ("raise", "op show"):
            sh("wmctrl", "-i", "-c", wid)  # a real close request: the handler hides the window
            wait_for(lambda: not geometry(wid)["mapped"], "the window to hide")
            p.command(back, r"^(RAISE|OP show)")
            wait_for(lambda: geometry(wid)["mapped"], "the window to come back")
            # The window manager places a window that asks for no position anew, at once.
            check(frame() == want, "after %s: %s, not %s" % (back, frame(), want))

    # Maximized, it comes back maximized, and still goes back to its size and place after.
    sh("wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz")
    wait_for(lambda: p.state()["maximized"], "the window to maximize")
    sh("wmctrl", "-i", "-c", wid)
    wait_for(lambda: not geometry(wid)["mapped"], "the window to hide")
    p.command("raise", r"^RAISE")
    wait_for(lambda: geometry(wid)["mapped"], "the window to come back")
    wait_for(lambda: p.state()["maximized"], "the window to come back maximized")
    check(frame()["w"] == 1920, "not maximized on the screen: %s" % frame())
    sh("wmctrl", "-i", "-r", wid, "-b", "remove,maximized_vert,maximized_horz")
    wait_for(lambda: not p.state()["maximized"], "the window to unmaximize")
    wait_for(lambda: frame() == {"x": 300, "y": 200, "w": 1100, "h": 650}, "the size and place before maximizing")
    p.stop()


def signals_end_the_loop_with_zero(program):
    for sig in (signal.SIGTERM, signal.SIGINT):
        p = Probe(program)
        main_window(p)
        p.proc.send_signal(sig)
        rc = p.wait_exit()
        check(rc == 0, "%s gave exit code %s" % (sig.name, rc))
        check("EXIT 0" in p.snapshot(), "the loop did not end normally after " + sig.name)


def scheme_page_fetch_and_storage(program):
    import json
    p = Probe(program)
    m = p.wait_line(r'^IPC frame=\S+ body=(\{"id":1,.*)')[1]
    fetched = json.loads(m.group(1))["fetched"]
    check(fetched == {"status": 200, "type": "application/json", "body": '{"probe":"data"}',
                      "headers": ["yes", None, None]},
          "fetch from the app origin: %s" % fetched)
    check("SCHEME nalvio://localhost/" in p.snapshot(), "the page did not come from the scheme")
    faults = json.loads(p.wait_line(r'^IPC frame=\S+ body=(\{"id":4,.*)')[1].group(1))
    check(faults["missing"] == 404, "status of a missing file: %s" % faults["missing"])
    check(faults["dropped"] == "failed", "an unanswered request " + faults["dropped"])
    check(faults["droppedCall"] == {"id": 3, "ok": False, "payload": "the call was not answered"},
          "an unanswered call: %s" % faults["droppedCall"])
    check(faults["runs"] == 1, "storage was not fresh")
    p.stop()
    # Storage is kept, in the folder the framework gave, for the next run.
    check(os.path.isdir(os.path.join(os.environ["XDG_DATA_HOME"], "probe", "localstorage")),
          "no local storage in the data folder")
    p = Probe(program)
    faults = json.loads(p.wait_line(r'^IPC frame=\S+ body=(\{"id":4,.*)')[1].group(1))
    check(faults["runs"] == 2, "local storage did not survive a restart: %s" % faults["runs"])
    p.stop()


def ipc_reports_the_real_frame_url(program):
    import json
    site = tempfile.mkdtemp()
    with open(os.path.join(site, "frame.html"), "w") as f:
        f.write("""<!DOCTYPE html><script>
// Only frames of the application's own origin get the relay and the start script.
const taken = !document.dispatchEvent(new CustomEvent('umbra:ipc',
    { detail: JSON.stringify({ id: 10, kind: 'iframe' }), cancelable: true }));
parent.postMessage({ probeFrame: { taken, init: typeof window.__probeInit } }, '*');
</script>""")
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    start(sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port), "--directory", site)
    frame_url = "http://127.0.0.1:%d/frame.html" % port
    wait_for(lambda: subprocess.run(["python3", "-c", "import urllib.request,sys; urllib.request.urlopen(sys.argv[1])",
                                     frame_url], capture_output=True).returncode == 0, "the HTTP server")
    p = Probe(program, "--iframe=" + frame_url)
    # The main page forged "nalvio://forged/" in its message; the relay's URL counts.
    m = p.wait_line(r'^IPC frame=(\S+) body=(\{"id":1,.*)')[1]
    check(m.group(1) == "nalvio://localhost/", "main frame reported as " + m.group(1))
    m = p.wait_line(r'^IPC frame=(\S+) body=(\{"id":2,.*)')[1]
    reply = json.loads(m.group(2))["reply"]
    check(reply["id"] == 1 and reply["ok"] is True and json.loads(reply["payload"])["kind"] == "fetch",
          "round trip answer: %s" % reply)
    # The frame's report comes through the main page, after anything the
    # frame itself could have sent.
    m = p.wait_line(r'^IPC frame=(\S+) body=(\{"id":20,.*)')[1]
    check(m.group(1) == "nalvio://localhost/", "the frame's report came from " + m.group(1))
    report = json.loads(m.group(2))
    check(report["taken"] is False, "a relay took the remote frame's message")
    check(report["init"] == "undefined", "the start script ran in the remote frame")
    relayed = lambda i: any(re.search(r'^IPC .*"id":%d[,}]' % i, line) for line in p.snapshot())
    check(not relayed(10), "the remote frame's message was relayed")
    check(not relayed(12), "a non-text message was relayed")
    p.stop()


def zoom_follows_the_hotkeys(program):
    import json
    p = Probe(program)
    wid = main_window(p)
    width = lambda after: json.loads(p.wait_line(r'^IPC frame=\S+ body=(\{"id":\d+,"kind":"width".*)', after)[1]
                                     .group(1))["width"]
    check(width(0) == 1280, "unzoomed page width")
    sh("xdotool", "windowfocus", "--sync", wid)
    cases = [  # (keys or wheel, whether the page grows, shrinks or returns to 1280 CSS pixels)
        (["key", "--window", wid, "ctrl+plus"], "in"),
        (["key", "--window", wid, "ctrl+0"], "reset"),
        (["key", "--window", wid, "ctrl+minus"], "out"),
        (["key", "--window", wid, "ctrl+0"], "reset"),
        (["mousemove", "--window", wid, "600", "400", "keydown", "ctrl", "click", "4", "keyup", "ctrl"], "in"),
        (["key", "--window", wid, "ctrl+0"], "reset"),
        (["mousemove", "--window", wid, "600", "400", "keydown", "ctrl", "click", "5", "keyup", "ctrl"], "out"),
    ]
    for action, want in cases:
        mark = len(p.snapshot())
        sh("xdotool", *action)
        w = width(mark)
        got = "reset" if w == 1280 else "in" if w < 1280 else "out"
        check(got == want, "%s: page width %s" % (" ".join(action), w))
    p.stop()


def theme_changes_reach_the_window(program):
    p = Probe(program)
    main_window(p)
    check(p.state()["dark"] is False, "the default theme reads as dark")
    for theme, dark in (("Adwaita-dark", "1"), ("Adwaita", "0")):
        mark = len(p.snapshot())
        p.command("desktop-theme " + theme, r"^THEME set")
        p.wait_line(r"^EVENT theme dark=%s$" % dark, mark)
        check(p.state()["dark"] is (dark == "1"), "state after " + theme)
    p.stop()


def page_prefers_dark(probe):
    """What the page's prefers-color-scheme says, asked through the page itself."""
    import json
    mark = len(probe.snapshot())
    probe.command("eval call(300, { kind: 'scheme', dark: matchMedia('(prefers-color-scheme: dark)').matches })",
                  r"^EVAL sent")
    return json.loads(probe.wait_line(r'^IPC frame=\S+ body=(\{"id":300,.*)', mark)[1].group(1))["dark"]


def theme_follows_the_portal(program):
    with PrivateBus() as bus:
        portal = stand_in("stand_in_portal", bus, "1")
        p = Probe(program, env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        main_window(p)
        p.wait_line(r"^EVENT theme dark=1$")
        check(p.state()["dark"] is True, "the portal's dark choice is not the window's")
        p.wait_line(r'"kind":"width"')  # the page's script runs
        check(page_prefers_dark(p) is True, "the page does not see the dark choice")
        cases = [  # (what the portal says, the window's dark state)
            ("2", False),  # prefer light
            ("1", True),   # prefer dark
            ("0", False),  # no preference: GTK's own setting (Adwaita) decides
        ]
        for scheme, dark in cases:
            mark = len(p.snapshot())
            portal.command("set " + scheme, r"^SET " + scheme)
            p.wait_line(r"^EVENT theme dark=%d$" % dark, mark)
            check(p.state()["dark"] is dark, "state after color-scheme %s" % scheme)
            check(page_prefers_dark(p) is dark, "the page after color-scheme %s" % scheme)
        # Without a preference from the portal, GTK's settings still count.
        mark = len(p.snapshot())
        p.command("desktop-theme Adwaita-dark", r"^THEME set")
        p.wait_line(r"^EVENT theme dark=1$", mark)
        p.command("desktop-theme Adwaita", r"^THEME set")
        p.wait_line(r"^EVENT theme dark=0$", mark)
        # The portal ends: GTK's settings are all there is.
        mark = len(p.snapshot())
        portal.command("set 1", r"^SET 1")
        p.wait_line(r"^EVENT theme dark=1$", mark)
        mark = len(p.snapshot())
        portal.stop()
        p.wait_line(r"^EVENT theme dark=0$", mark)
        p.stop()

        # A portal of the first version answers only Read.
        old = stand_in("stand_in_portal", bus, "1", "--version", "1")
        p = Probe(program, env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        main_window(p)
        p.wait_line(r"^EVENT theme dark=1$")
        old.wait_line(r"^READ Read$")
        p.stop()
        old.stop()


def tray_icon_window():
    # The icon is the one window embedded in trayer's notification area.
    trayer = wait_for(lambda: sh("xdotool", "search", "--class", "trayer", check_rc=False).split(), "trayer")
    def embedded():
        for t in trayer:
            tree = sh("xwininfo", "-tree", "-id", t, check_rc=False)
            for line in tree.splitlines():
                m = re.match(r"\s+(0x[0-9a-f]+) .*gtk_backend_probe.*\s(\d+)x(\d+)\+", line)
                if m and int(m.group(2)) > 1:
                    return m.group(1)
        return None
    return wait_for(embedded, "the icon to embed")


def tray_clicks_and_menu(program):
    start("trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--heighttype", "pixel",
          "--height", "32")
    wait_for(lambda: sh("xdotool", "search", "--class", "trayer", check_rc=False).split(), "trayer")
    p = Probe(program, "--tray")
    p.wait_line(r"^TRAY_CREATED")
    icon = tray_icon_window()
    sh("xdotool", "mousemove", "--window", icon, "8", "8")
    p.wait_line(r"^TRAY id=probe-1 enter")

    # Left: down on the press, up on the release, and no menu.
    mark = len(p.snapshot())
    sh("xdotool", "click", "1")
    i, _ = p.wait_line(r"^TRAY id=probe-1 click left down menus=0 rect=\d+x\d+", mark)
    p.wait_line(r"^TRAY id=probe-1 click left up menus=0", i + 1)
    p.command("menus", r"^MENUS 0$")

    # Right: the release is delivered first, the menu opens after it.
    mark = len(p.snapshot())
    sh("xdotool", "click", "3")
    i, _ = p.wait_line(r"^TRAY id=probe-1 click right down menus=0", mark)
    p.wait_line(r"^TRAY id=probe-1 click right up menus=0", i + 1)
    m = p.command("menus", r"^MENUS 1 at (-?\d+),(-?\d+) (\d+)x(\d+)$")
    x, y, w, h = (int(v) for v in m.groups())
    # Two items of equal height: the first one's centre.
    sh("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 4), "click", "1")
    p.wait_line(r"^MENU open$")
    p.command("menus", r"^MENUS 0$")

    # A double click is its own event, between the clicks it contains.
    sh("xdotool", "mousemove", "--window", icon, "8", "8")
    mark = len(p.snapshot())
    sh("xdotool", "click", "--repeat", "2", "--delay", "50", "1")
    p.wait_line(r"^TRAY id=probe-1 double left", mark)
    ups = lambda: [l for l in p.snapshot()[mark:] if "click left up" in l]
    wait_for(lambda: len(ups()) == 2, "both releases of the double click")

    sh("xdotool", "mousemove", "500", "500")
    p.wait_line(r"^TRAY id=probe-1 leave", mark)
    p.stop()

    # Menu on left click when asked for.
    p = Probe(program, "--tray", "--menu-on-left-click")
    p.wait_line(r"^TRAY_CREATED")
    icon = tray_icon_window()
    sh("xdotool", "mousemove", "--window", icon, "8", "8", "click", "1")
    p.wait_line(r"^TRAY id=probe-1 click left up menus=0")
    p.command("menus", r"^MENUS 1 ")
    p.stop()

    # The icon waits for the first page, but not for a page that never loads.
    p = Probe(program, "--tray", "--stall-page")
    p.wait_line(r"^TRAY_CREATED")
    icon = tray_icon_window()
    sh("xdotool", "mousemove", "--window", icon, "8", "8", "click", "1")
    p.wait_line(r"^TRAY id=probe-1 click left up")
    p.stop()


def probe_icon_argb():
    """The probe's icon as a StatusNotifierItem carries it: A, R, G, B per pixel."""
    out = bytearray()
    for y in range(32):
        for x in range(32):
            dx, dy = x - 16, y - 16
            out += bytes((255 if dx * dx + dy * dy < 196 else 0, 230, 120, 20))
    return out.hex()


def embedded_icons():
    """The windows embedded in trayer's notification area, now."""
    icons = []
    for t in sh("xdotool", "search", "--class", "trayer", check_rc=False).split():
        for line in sh("xwininfo", "-tree", "-id", t, check_rc=False).splitlines():
            m = re.match(r"\s+(0x[0-9a-f]+) .*gtk_backend_probe.*\s(\d+)x(\d+)\+", line)
            if m and int(m.group(2)) > 1 and "IsViewable" in sh("xwininfo", "-id", m.group(1), check_rc=False):
                icons.append(m.group(1))
    return icons


def start_trayer():
    start("trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--heighttype", "pixel",
          "--height", "32")
    wait_for(lambda: sh("xdotool", "search", "--class", "trayer", check_rc=False).split(), "trayer")


UNAVAILABLE = "tray icon unavailable"


def tray_through_a_status_notifier_host(program):
    import json
    start_trayer()  # an XEmbed tray as well: the StatusNotifier host comes first
    with PrivateBus() as bus:
        host = stand_in("stand_in_tray_host", bus)
        p = Probe(program, "--tray", env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        p.wait_line(r"^TRAY_CREATED")
        m = host.wait_line(r"^REGISTERED (\S+) (\S+)$")[1]
        service = m.group(1)
        check(re.match(r"^org\.kde\.StatusNotifierItem-\d+-\d+$", service) and m.group(2) == "/StatusNotifierItem",
              "registered as %s %s" % (service, m.group(2)))
        props = json.loads(host.command("props", r"^REPLY (.*)").group(1))[0]
        expected = {"Category": "ApplicationStatus", "Status": "Active", "Title": "Nalvio", "Id": "Nalvio",
                    "IconName": "", "ItemIsMenu": False, "Menu": "/MenuBar",
                    "IconPixmap": [[32, 32, probe_icon_argb()]], "ToolTip": ["", [], "Nalvio", ""]}
        for key, want in expected.items():
            check(props.get(key) == want, "%s: %r" % (key, str(props.get(key))[:200]))
        check(not embedded_icons(), "an XEmbed icon as well as the StatusNotifier item")

        # What a host reports, as the events of the icon.
        cases = [  # (the host's call, the event, whether the menu opens)
            ("item Activate ii [10, 20]", "click left up", 0),
            ("item SecondaryActivate ii [10, 20]", "click middle up", 0),
            ("item Scroll is [1, \"vertical\"]", None, 0),
            ("item ContextMenu ii [10, 20]", "click right up", 1),
        ]
        for call, event, menus in cases:
            mark = len(p.snapshot())
            host.command(call, r"^REPLY")
            if event:
                p.wait_line(r"^TRAY id=probe-1 %s menus=0" % event, mark)
            wait_for(lambda: p.command("menus", r"^MENUS (\d+)").group(1) == str(menus),
                     "%d menus open after %s" % (menus, call))
            check(not [l for l in p.snapshot()[mark:] if l.startswith("TRAY") and (event is None or event not in l)],
                  "%s reported more: %s" % (call, p.snapshot()[mark:]))
        sh("xdotool", "key", "Escape")
        wait_for(lambda: p.command("menus", r"^MENUS (\d+)").group(1) == "0", "the menu to close")

        layout = json.loads(host.command("layout", r"^REPLY (.*)").group(1))
        check(layout == [1, [0, {"children-display": "submenu"}, [
            [1, {"label": "Abrir Nalvio", "enabled": True, "visible": True}, []],
            [2, {"label": "Salir", "enabled": True, "visible": True}, []]]]], "menu layout %s" % layout)
        bad = host.command("menu GetLayout iias [7, -1, []]", r"^(ERROR|REPLY)")
        check(bad.group(1) == "ERROR", "a layout for an item that does not exist")
        mark = len(p.snapshot())
        host.command("menu Event isvu [1, \"clicked\", 0, 0]", r"^REPLY")
        p.wait_line(r"^MENU open$", mark)
        host.command("menu Event isvu [2, \"hovered\", 0, 0]", r"^REPLY")
        check("MENU quit" not in p.snapshot(), "hovering chose the item")
        host.command("menu Event isvu [2, \"clicked\", 0, 0]", r"^(REPLY|ERROR)")
        p.wait_line(r"^MENU quit$", mark)
        check(p.wait_exit() == 0, "quit from the host's menu")
        host.wait_line(r"^UNREGISTERED " + re.escape(service))
        check(not [l for l in p.stderr if UNAVAILABLE in l], "said unavailable: %s" % p.stderr)
        host.stop()


def tray_without_a_host_says_so_once(program):
    with PrivateBus() as bus:
        for name, env in (("no session bus", {}), ("no watcher", {"DBUS_SESSION_BUS_ADDRESS": bus.address})):
            p = Probe(program, "--tray", env=env)
            p.wait_line(r"^TRAY_CREATED")
            wait_for(lambda: [l for l in p.stderr if UNAVAILABLE in l], name + ": the line on standard error")
            # The window still hides on a close request.
            p.command("op hide", r"^OP hide ok")
            check(p.state()["visible"] is False, name + ": the window did not hide")
            p.command("exit 0", r"^EXIT 0")
            check(p.wait_exit() == 0, name + ": exit")
            said = [l for l in p.stderr if UNAVAILABLE in l]
            check(len(said) == 1, "%s: said %d times: %s" % (name, len(said), said))

        # An XEmbed tray without a watcher: the icon goes there, and to the watcher once one comes.
        start_trayer()
        p = Probe(program, "--tray", env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
        p.wait_line(r"^TRAY_CREATED")
        wait_for(embedded_icons, "the XEmbed icon")
        host = stand_in("stand_in_tray_host", bus)
        host.wait_line(r"^REGISTERED ")
        wait_for(lambda: not embedded_icons(), "the XEmbed icon to leave for the StatusNotifier host")
        host.stop()
        wait_for(embedded_icons, "the XEmbed icon to come back without the host")
        check(not [l for l in p.stderr if UNAVAILABLE in l], "said unavailable with a tray there: %s" % p.stderr)
        p.stop()


def missing_runtime_dialog(program):
    root = os.environ.get("UMBRA_TEST_ROOT", tempfile.mkdtemp())
    empty = tempfile.mkdtemp(dir=root)
    marker = os.path.join(root, "opened-link")
    # A desktop handler for https links that only writes down what it got.
    apps = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "umbra-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                "Exec=sh -c 'echo \"$1\" > %s' sh %%u\nMimeType=x-scheme-handler/https;\n" % marker)
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=umbra-test-browser.desktop\n")

    for dismiss in ("Escape", "Return", "SIGTERM"):
        p = Probe(program, env={"WEBKIT_EXEC_PATH": empty})
        p.wait_line(r"^RUNTIME missing")
        dialog = wait_for(lambda: sh("xdotool", "search", "--onlyvisible", "--name", "^Error$",
                                     check_rc=False).split(), "the dialog")[0]
        if dismiss == "Escape":
            # Focus the link and activate it: the handler gets it, the dialog stays.
            sh("xdotool", "windowfocus", "--sync", dialog)
            sh("xdotool", "key", "--window", dialog, "shift+Tab")
            sh("xdotool", "key", "--window", dialog, "Return")
            got = wait_for(lambda: os.path.exists(marker) and open(marker).read().strip(), "the link to open")
            check(got == "https://example.com/runtime", "opened " + got)
            check(p.proc.poll() is None and "DIALOG_CLOSED" not in p.snapshot(), "the link closed the dialog")
            check(dialog in sh("xdotool", "search", "--onlyvisible", "--name", "^Error$", check_rc=False).split(),
                  "the dialog went away")
        if dismiss == "SIGTERM":
            p.proc.send_signal(signal.SIGTERM)  # a quit takes the dialog down too
        else:
            sh("xdotool", "windowfocus", "--sync", dialog)
            sh("xdotool", "key", "--window", dialog, dismiss)
        rc = p.wait_exit()
        check(rc == 101 and "DIALOG_CLOSED" in p.snapshot(), "%s: exit %s" % (dismiss, rc))


if __name__ == "__main__":
    case, program = sys.argv[1], sys.argv[2]
    try:
        globals()[case](program)
        print("ok", case)
    except Failure as e:
        print("FAIL", case, "-", e)
        for p in probes:
            print("--- probe exit %s, output:\n%s\n--- stderr:\n%s" % (
                p.proc.poll(), "\n".join(p.snapshot()), "\n".join(l for l in p.stderr if not l.startswith("    #"))[-3000:]))
        sys.exit(1)
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
