#!/usr/bin/env python3
"""Time from SIGTERM to the end of the process, with work in flight against
the same program with nothing in flight, paired and alternating run by run.

usage: sigterm_to_exit.py SHUTDOWN_PROBE [ROUNDS]
SHUTDOWN_PROBE is tests/e2e/shutdown_probe of a Release build (the bench
preset): the real program with its update endpoint and first page replaced.
Its calls page keeps N calls of plugin:app|version in flight, or starts an
update check against an endpoint that never finishes its answer. Each round
runs every load once beside a run with nothing in flight, in alternating
order. Starts its own Xvfb.
"""
import os
import signal
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
from harness import Session, wait_for  # noqa: E402
from shutdown_e2e import Output, calls_page  # noqa: E402
from stalled_server import StalledServer  # noqa: E402

LOADS = [
    ("0 calls in flight", calls_page(0, 0)),
    ("16 calls in flight", calls_page(16, 0)),
    ("256 calls in flight", calls_page(256, 0)),
    ("a stalled transfer in flight", calls_page(0, 1)),
]
NOTHING = calls_page(0, 0)


def one_run(s, server, page):
    """Milliseconds from SIGTERM to the process's end, once the page reports its load."""
    p = subprocess.Popen([s.program, server.url, page], env=s.env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, cwd=s.root)
    out = Output(p)
    seen = server.requests
    wait_for(lambda: out.saw("READY"), "the page's load to be in flight")
    if "checks=1" in page:
        wait_for(lambda: server.requests > seen, "the update check to reach the endpoint")
    t0 = time.monotonic()
    p.send_signal(signal.SIGTERM)
    code = p.wait(timeout=120)
    elapsed = (time.monotonic() - t0) * 1000
    if code != 0:
        raise SystemExit("exit code %d:\n%s" % (code, out.stderr()[-2000:]))
    if "work still running at exit" in out.stderr():
        raise SystemExit("work was left running:\n" + out.stderr()[-2000:])
    return elapsed


def describe(xs):
    xs = sorted(xs)
    return "median %7.1f ms  p25 %7.1f  p75 %7.1f  min %7.1f  max %7.1f" % (
        statistics.median(xs), *statistics.quantiles(xs, n=4)[0:3:2], xs[0], xs[-1])


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    results = {name: ([], []) for name, _ in LOADS}  # (loaded, nothing in flight)
    with Session(program) as s, StalledServer(s.root) as server:
        one_run(s, server, NOTHING)  # warm the file cache
        for r in range(rounds):
            for name, page in LOADS:
                order = [(page, 0), (NOTHING, 1)]
                for chosen, slot in (order if r % 2 == 0 else reversed(order)):
                    results[name][slot].append(one_run(s, server, chosen))
    print("SIGTERM to process end, %d paired rounds, alternating order" % rounds)
    for name, (loaded, idle) in results.items():
        ratios = [a / b for a, b in zip(loaded, idle)]
        print("%-30s %s" % (name, describe(loaded)))
        print("%-30s %s" % ("  nothing in flight", describe(idle)))
        print("%-30s ratio of medians %.2f, median of paired ratios %.2f" % (
            "", statistics.median(loaded) / statistics.median(idle), statistics.median(ratios)))


if __name__ == "__main__":
    main()
