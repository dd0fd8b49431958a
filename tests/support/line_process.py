"""A program that prints one line per event and takes commands on standard input,
its output read as it comes."""
import os
import re
import subprocess
import threading

import waiting
from waiting import Failure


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
                    " ".join(os.path.basename(a) for a in self.proc.args[:2]),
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
