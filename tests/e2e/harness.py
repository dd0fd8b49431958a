"""Runs the real program under a private X server, as a user would meet it.

Each case gets its own Xvfb display and fresh HOME/XDG folders, so that cases
run in parallel and leave nothing behind. Waits are bounded hang guards, never
assertions about speed.
"""
import contextlib
import functools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import waiting  # noqa: E402
from waiting import Failure, check  # noqa: E402,F401
from openbox_ready import wait_until_handling_requests  # noqa: E402

HANG_GUARD = 180.0


wait_for = functools.partial(waiting.wait_for, timeout=HANG_GUARD)


def read_what_is_there(pipe, bound=5.0):
    """What a pipe holds, read for at most `bound` seconds: a restarted program or
    a web process may still hold its other end, so reading to the end could wait for ever."""
    pieces = []

    def read():
        while piece := pipe.read1(65536):
            pieces.append(piece)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    reader.join(bound)
    return b"".join(pieces)


class Session:
    """A display, a user environment and the processes started in it."""

    def __init__(self, program, window_manager=False, tray=False, session_bus=False):
        self.program = program
        self.bus = None
        self.root = tempfile.mkdtemp(prefix="nalvio-e2e-")
        self.procs = []
        self.launched = []
        self.env = dict(os.environ)
        for k in list(self.env):
            if k.startswith(("XDG_", "DBUS_", "WAYLAND")):
                del self.env[k]
        for name in ("home", "runtime", "data", "cache", "config"):
            os.makedirs(os.path.join(self.root, name), mode=0o700)
        self.env.update({
            "HOME": os.path.join(self.root, "home"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "NO_AT_BRIDGE": "1",
            "ASAN_OPTIONS": "detect_leaks=0",
            # JavaScriptCore, built without RTTI, trips UBSan's vptr check on shared_ptr code at teardown.
            "UBSAN_OPTIONS": "print_stacktrace=1:suppressions=" + os.path.join(
                os.path.dirname(os.path.abspath(__file__)), "..", "gtk", "ubsan.supp"),
        })
        self.desktop = []
        try:
            self._start_desktop(window_manager, tray, session_bus)
        except BaseException:
            self.close()
            raise

    def _start_desktop(self, window_manager, tray, session_bus):
        if session_bus:
            # A bus of the session's own, for the stand-in desktop services.
            from private_bus import PrivateBus
            self.bus = PrivateBus()
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self._start_display()
        if window_manager:
            self._start_stand_in(["openbox", "--sm-disable"])
            self.wait_for_desktop(lambda: "_NET_SUPPORTING_WM_CHECK" in self.xprop_root(), "the window manager")
            wait_until_handling_requests(lambda *argv: self.run(argv).stdout, self.wait_for_desktop)
        if tray:
            self._start_stand_in(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                  "--heighttype", "pixel", "--height", "32"])
            self.wait_for_desktop(lambda: self.search(["--class", "trayer"]), "the notification area")

    def _start_stand_in(self, argv):
        """A program of the stand-in desktop, its output kept in a file (a pipe nobody reads could fill)."""
        log = os.path.join(self.root, os.path.basename(argv[0]) + ".log")
        with open(log, "wb") as out:
            p = subprocess.Popen(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT, cwd=self.root)
        self.procs.append(p)
        self.desktop.append((p, log))

    def check_desktop(self):
        """Raises at once when a program of the stand-in desktop has ended: what
        it was to show can never appear then."""
        for p, log in self.desktop:
            if p.poll() is not None:
                with open(log, errors="replace") as f:
                    output = f.read()[-3000:]
                raise Failure("%s ended (exit %s); its output:\n%s" % (p.args[0], p.returncode, output))

    def wait_for_desktop(self, pred, what):
        """wait_for, but fails at once when a program of the stand-in desktop has ended."""
        def ready():
            self.check_desktop()
            return pred()

        return wait_for(ready, what)

    def _start_display(self):
        # Xvfb picks a free display itself and writes its number to the pipe,
        # so that parallel sessions never race for one. Without -noreset it
        # resets whenever its last client leaves (every xdotool call, a killed
        # program) and drops the clients that connect meanwhile: the program
        # then ends with "cannot open the display".
        read_end, write_end = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                              "1920x1080x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            p.kill()
            raise Failure("could not start Xvfb")
        self.xvfb = p
        self.env["DISPLAY"] = ":" + number
        wait_for(self._display_up, "Xvfb", timeout=15)

    def _display_up(self):
        return subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def spawn(self, argv, quiet=False, env=None, cwd=None):
        out = subprocess.DEVNULL if quiet else subprocess.PIPE
        p = subprocess.Popen(argv, env=env or self.env, stdout=out, stderr=out, cwd=cwd or self.root)
        self.procs.append(p)
        return p

    def launch(self, *args, env_extra=None, cwd=None):
        env = dict(self.env)
        env.update(env_extra or {})
        p = self.spawn([self.program, *args], env=env, cwd=cwd)
        self.launched.append(p)
        return p

    def wait_while_running(self, pred, what):
        """wait_for, but fails at once when every launched program has ended:
        nothing of theirs can appear any more."""
        def ready():
            self.check_desktop()
            value = pred()
            if not value and self.launched and all(p.poll() is not None for p in self.launched):
                codes = ", ".join(str(p.returncode) for p in self.launched)
                raise Failure("the program ended (exit %s) before %s appeared" % (codes, what))
            return value

        return wait_for(ready, what)

    def run(self, argv, **kw):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=HANG_GUARD, **kw)

    def xdotool(self, *args):
        return self.run(["xdotool", *args]).stdout.strip()

    def search(self, args):
        out = self.run(["xdotool", "search", "--onlyvisible", *args]).stdout.split()
        return [int(w) for w in out]

    def search_any(self, args):
        return [int(w) for w in self.run(["xdotool", "search", *args]).stdout.split()]

    def xprop_root(self):
        return self.run(["xprop", "-root"]).stdout

    def xprop(self, window, *props):
        return self.run(["xprop", "-id", str(window), *props]).stdout

    def geometry(self, window):
        out = self.run(["xwininfo", "-id", str(window)]).stdout
        vals = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Width", "Height", "Absolute upper-left X", "Absolute upper-left Y", "Map State"):
                if line.startswith(key + ":"):
                    vals[key] = line.split(":", 1)[1].strip()
        return vals

    def is_viewable(self, window):
        return self.geometry(window).get("Map State") == "IsViewable"

    def title(self, window):
        m = re.search(r'^WM_NAME\([A-Z0-9_]+\) = "(.*)"$', self.xprop(window, "WM_NAME"), re.M)
        return m.group(1) if m else None

    def main_windows(self, visible=True):
        """The windows titled "Nalvio". xdotool matches titles without regard to
        case, and the tray icon's own window is "nalvio": under load it can be on
        the screen before the main window is."""
        args = ["--name", "^Nalvio$"]
        found = self.search(args) if visible else self.search_any(args)
        return [w for w in found if self.title(w) == "Nalvio"]

    def main_window(self, visible=True):
        return self.wait_while_running(lambda: self.main_windows(visible), "the window \"Nalvio\"")[0]

    def screenshot(self, path, window="root"):
        self.run(["import", "-window", str(window), path])
        return path

    def wait_exit(self, proc, timeout=HANG_GUARD):
        try:
            return proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("process %d did not end" % proc.pid)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
                with contextlib.suppress(Exception):
                    p.wait(timeout=10)
        if getattr(self, "xvfb", None):
            self.xvfb.kill()
            self.xvfb.wait()
        if self.bus:
            self.bus.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, *exc):
        if exc_type is not None:
            self._report_programs()
        self.close()

    def _report_programs(self):
        """On a failure, what each launched program wrote to standard error."""
        for p in self.procs:
            if p.stderr is None:
                continue
            if p.poll() is None:
                p.kill()
            with contextlib.suppress(Exception):
                p.wait(timeout=10)
                tail = read_what_is_there(p.stderr)[-3000:].decode(errors="replace")
                print("--- %s (pid %d, exit %s) stderr:\n%s" % (" ".join(map(str, p.args))[:120], p.pid,
                                                                   p.returncode, tail), file=sys.stderr)
