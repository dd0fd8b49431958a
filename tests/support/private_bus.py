"""A session bus of the test's own, and line-driven helper programs on it.

The bus is a dbus-daemon started for the test and ended with it; it knows no
activatable services, so that only the test's stand-ins answer on it (a real
portal or tray installed on the machine is never started).
"""
import os
import shutil
import subprocess
import tempfile

from line_process import LineProcess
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


def stand_in(name, bus, *args, timeout=60.0):
    """Starts tests/support/<name>.py on the bus and waits until it is ready."""
    env = dict(os.environ)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    p = LineProcess([SYSTEM_PYTHON, os.path.join(HERE, name + ".py"), *args], env, timeout)
    p.wait_line(r"^READY$")
    return p
