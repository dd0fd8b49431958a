#!/usr/bin/env python3
"""Process start to the web view's first finished load: the shell against the
least GTK + WebKitGTK program loading the same page, interleaved run by run.

usage: startup_bench.py NALVIO MINIMAL_WEBVIEW WEB_BUILD_DIR [RUNS]
The shell reports its first finished load on standard error when
UMBRA_REPORT_LOAD_FINISHED is set (a framework diagnostic; off otherwise).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import Session  # noqa: E402


def one_run(session, argv):
    env = dict(session.env)
    fresh = tempfile.mkdtemp(prefix="nalvio-bench-")
    for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "runtime")):
        os.makedirs(os.path.join(fresh, sub), mode=0o700)
        env[var] = os.path.join(fresh, sub)
    env["UMBRA_REPORT_LOAD_FINISHED"] = "1"
    t0 = time.monotonic()
    p = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    elapsed = None
    for line in p.stderr:
        if b"load-finished" in line:
            elapsed = time.monotonic() - t0
            break
    p.kill()
    p.wait()
    shutil.rmtree(fresh, ignore_errors=True)
    if elapsed is None:
        raise SystemExit("no load-finished from " + argv[0])
    return elapsed


def describe(name, xs):
    xs = sorted(xs)
    q = statistics.quantiles(xs, n=4)
    return "%-16s median %6.0f ms  p25 %6.0f  p75 %6.0f  min %6.0f  max %6.0f  (n=%d)" % (
        name, statistics.median(xs) * 1000, q[0] * 1000, q[2] * 1000, xs[0] * 1000, xs[-1] * 1000, len(xs))


def main():
    nalvio, minimal, web = (os.path.abspath(a) for a in sys.argv[1:4])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    shell, base = [], []
    with Session(nalvio) as s:
        one_run(s, [minimal, web])  # warm the file cache for both
        one_run(s, [nalvio])
        for _ in range(runs):
            base.append(one_run(s, [minimal, web]))
            shell.append(one_run(s, [nalvio]))
    print(describe("minimal_webview", base))
    print(describe("nalvio", shell))
    print("ratio of medians: %.3f" % (statistics.median(shell) / statistics.median(base)))


if __name__ == "__main__":
    main()
