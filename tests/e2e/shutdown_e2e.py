#!/usr/bin/env python3
"""How the real program ends with work in flight: calls from the page, update
checks that never finish, a restart. Runs the shutdown probe (the real
program with its update endpoint and first page replaced).

Usage: shutdown_e2e.py CASE PROBE ARTIFACT_DIR
"""
import os
import signal
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import click, tray_icon  # noqa: E402
from harness import Failure, Session, check, wait_for  # noqa: E402
from stalled_server import StalledServer  # noqa: E402

CASES = {}
CALLS = 64


def case(fn):
    CASES[fn.__name__] = fn
    return fn


class Output:
    """A program's standard output and error, read as they come so that neither pipe fills.
    A restarted program inherits both, so its lines arrive here too."""

    def __init__(self, proc):
        self._lock = threading.Lock()
        self._lines, self._err = [], []
        threading.Thread(target=self._read, args=(proc.stdout, self._lines), daemon=True).start()
        threading.Thread(target=self._read, args=(proc.stderr, self._err), daemon=True).start()

    def _read(self, pipe, into):
        for line in pipe:
            with self._lock:
                into.append(line.decode(errors="replace"))

    def saw(self, text):
        with self._lock:
            return any(line.startswith(text) for line in self._lines)

    def stderr(self):
        with self._lock:
            return "".join(self._err)


def start(s, *args, argv0=None):
    """The probe, started under argv0 if given, its output read as it comes."""
    p = subprocess.Popen([argv0 or s.program, *args], executable=s.program, env=s.env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=s.root)
    s.procs.append(p)
    return p, Output(p)


def calls_page(calls=0, checks=0, **flags):
    return "__probe/calls.html?calls=%d&checks=%d" % (calls, checks) + "".join(
        "&%s=1" % name for name, on in flags.items() if on)


def window_pid(s, win):
    out = s.xprop(win, "_NET_WM_PID")
    return int(out.split("=")[1]) if "=" in out else None


def windows_of_others(s, pid):
    # A window that is going away has no pid left to read: it is nobody's.
    return [w for w in s.main_windows() if window_pid(s, w) not in (pid, None)]


def left_the_screen(s, win, pid):
    # The X server hands a departed client's window ids to the next client, so
    # the id may already name the restarted program's window.
    return not s.is_viewable(win) or window_pid(s, win) != pid


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def ended_cleanly(out):
    """No sanitizer report, and no work still running when the program ended."""
    err = out.stderr()
    check("Sanitizer" not in err and "runtime error:" not in err, "sanitizer report:\n" + err[-3000:])
    check("work still running at exit" not in err, "work was left running:\n" + err[-3000:])


def choose_salir(s, win):
    """The tray menu's "Salir", with real clicks."""
    icon = tray_icon(s)
    click(s, icon, 3)
    menus = wait_for(lambda: [w for w in s.search(["--name", ""]) if w not in (win, icon)
                              and "_NET_WM_WINDOW_TYPE_POPUP_MENU" in s.xprop(w, "_NET_WM_WINDOW_TYPE")],
                     "the tray menu")
    g = s.geometry(menus[0])
    x = int(g["Absolute upper-left X"]) + int(g["Width"]) // 2
    y = int(g["Absolute upper-left Y"]) + int(g["Height"]) * 3 // 4  # the second item
    s.xdotool("mousemove", str(x), str(y))
    wait_for(lambda: s.xdotool("getmouselocation").startswith("x:%d y:%d" % (x, y)), "the pointer on \"Salir\"")
    s.xdotool("click", "1")


def end_restarted(s, old_pid):
    """The program the restart started: SIGTERM to it once its window is there. Returns the
    window's WM_CLASS, read while the window still exists."""
    new = wait_for(lambda: windows_of_others(s, old_pid), "the restarted program's window")[0]
    pid = window_pid(s, new)
    wm_class = s.xprop(new, "WM_CLASS")
    os.kill(pid, signal.SIGTERM)
    wait_for(lambda: not alive(pid), "the restarted program to end")
    return wm_class


@case
def every_way_out_with_calls_in_flight_ends_with_its_code(program, artifacts):
    ways = [("SIGTERM", 0), ("SIGINT", 0), ("SIGHUP", 0), ("Salir", 0), ("a fatal error", 101), ("restart", 0)]
    for way, expected in ways:
        tray = way == "Salir"
        with Session(program, window_manager=tray, tray=tray) as s, StalledServer(s.root) as server:
            token = os.path.join(s.root, "restart-token")
            if way == "restart":
                open(token, "w").close()
            page = calls_page(CALLS, 1, fatal=way == "a fatal error", restart=way == "restart")
            p, out = start(s, server.url, page, token)
            win = s.main_window()
            wait_for(lambda: out.saw("READY"), "the page's calls to be in flight")
            wait_for(lambda: server.requests >= 1, "the update check to be in flight")
            if way.startswith("SIG"):
                p.send_signal(getattr(signal, way))
            elif way == "Salir":
                choose_salir(s, win)
            code = s.wait_exit(p)
            check(code == expected, "%s ended the program with %d, not %d:\n%s" % (way, code, expected,
                                                                                  out.stderr()[-3000:]))
            if way == "a fatal error":
                check("error: the probe's handler failed" in out.stderr(), "no fatal report:\n" + out.stderr())
            if way == "restart":
                wait_for(lambda: out.saw("READY calls=%d" % CALLS), "the restarted page")
                end_restarted(s, p.pid)
            ended_cleanly(out)


@case
def a_stalled_update_check_ends_each_way_out_promptly(program, artifacts):
    """The endpoint never finishes its answer: only cancelling the check lets the program end."""
    for way in ("SIGTERM", "Salir", "restart"):
        tray = way == "Salir"
        with Session(program, window_manager=tray, tray=tray) as s, StalledServer(s.root) as server:
            token = os.path.join(s.root, "restart-token")
            open(token, "w").close()
            # The application's own page runs its update road; the probe's asks for the restart.
            page = calls_page(0, 1, restart=True) if way == "restart" else "index.html"
            p, out = start(s, server.url, page, token, argv0="nalvio")
            win = s.main_window()
            wait_for(lambda: server.requests >= 1, "the update check to be in flight")
            later = None
            if way == "SIGTERM":
                p.send_signal(signal.SIGTERM)
            elif way == "Salir":
                choose_salir(s, win)
            if way != "restart":
                later, _ = start(s, server.url, "index.html", argv0="nalvio")  # launched right after
            code = s.wait_exit(p)
            check(code == 0, "%s ended the program with %d:\n%s" % (way, code, out.stderr()[-3000:]))
            wait_for(lambda: left_the_screen(s, win, p.pid), "the old window to leave the screen")
            if later is None:
                wm_class = end_restarted(s, p.pid)
                check('"nalvio", "Nalvio"' in wm_class, "the restarted window's class: " + wm_class)
                continue
            # The later launch was handed over, or it is now the only instance.
            wait_for(lambda: later.poll() is not None or windows_of_others(s, p.pid), "the later launch")
            if later.poll() is not None:
                check(later.returncode == 0, "the later launch ended with %d" % later.returncode)
            else:
                windows = [(w, window_pid(s, w)) for w in s.main_windows()]
                check(len(windows) == 1 and windows[0][1] == later.pid,
                      "not the only instance: %r (the later launch is %d)" % (windows, later.pid))
                later.send_signal(signal.SIGTERM)
                check(s.wait_exit(later) == 0, "the later instance did not end with 0")
            ended_cleanly(out)


@case
def serving_goes_on_under_stalled_update_checks(program, artifacts):
    checks = 16
    with Session(program) as s, StalledServer(s.root) as server:
        p, out = start(s, server.url, calls_page(0, checks))
        s.main_window()
        wait_for(lambda: server.requests >= checks, "the checks to be in flight")
        # The page's own files and a quick command were answered while every check hung.
        wait_for(lambda: out.saw("READY calls=0,checks=%d" % checks), "the page to be served")
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")
        ended_cleanly(out)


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
