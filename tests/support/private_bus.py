"""A session bus of the test's own, and line-driven helper programs on it.

The bus is a dbus-daemon started for the test and ended with it; it knows no
activatable services, so that only the test's stand-ins answer on it (a real
portal or tray installed on the machine is never started).
"""
import os
import re
import shutil
import subprocess
import tempfile
import threading

import waiting
from waiting import Failure

# Debian's interpreter: the stand-ins need its GObject bindings (python3-gi).
SYSTEM_PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="umbra-bus-")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(CONFIG % os.path.join(self.dir, "socket"))
        self.proc = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                      "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise Failure("dbus-daemon did not start")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class LineProcess:
    """A program that prints one line per event and takes commands on stdin."""

    def __init__(self, argv, env, timeout):
        self.timeout = timeout
        self.lines = []
        self.errors = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, env=env)
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, self.errors), daemon=True).start()

    def _read(self, stream, into):
        for line in stream:
            with self.lock:
                into.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def wait_line(self, pattern, after=0):
        rx = re.compile(pattern)

        def found():
            for i, line in enumerate(self.snapshot()[after:], after):
                m = rx.search(line)
                if m:
                    return (i, m)
            if self.proc.poll() is not None:
                raise Failure("%s ended (%s) before %r; output:\n%s\nstderr:\n%s" % (
                    os.path.basename(self.proc.args[1] if len(self.proc.args) > 1 else self.proc.args[0]),
                    self.proc.returncode, pattern, "\n".join(self.snapshot()), "\n".join(self.errors[-30:])))
            return None
        return waiting.wait_for(found, repr(pattern), timeout=self.timeout, interval=0.05)

    def command(self, text, reply):
        mark = len(self.snapshot())
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        return self.wait_line(reply, mark)[1]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def stand_in(name, bus, *args, timeout=60.0):
    """Starts tests/support/<name>.py on the bus and waits until it is ready."""
    env = dict(os.environ)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    p = LineProcess([SYSTEM_PYTHON, os.path.join(HERE, name + ".py"), *args], env, timeout)
    p.wait_line(r"^READY$")
    return p
