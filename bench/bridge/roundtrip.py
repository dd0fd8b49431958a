#!/usr/bin/env python3
"""The page-to-native round trip of "plugin:app|version" through the bridge,
paired with WebKit's own message-with-reply round trip, in rounds whose order
alternates (A B, B A, ...). Run under tests/gtk/with-display.sh.

usage: roundtrip.py PROBE BASELINE [CALLS] [ROUNDS]
PROBE is tests/bridge/bridge_webview_probe (its test page times CALLS calls
after its cases); BASELINE is bench/bridge/webkit_roundtrip_baseline. Each
side reports the mean time of one call over its loop.
"""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WEBVIEW_TEST = os.path.join(HERE, "..", "..", "tests", "bridge", "webview_test.py")
HANG_GUARD = 300


def bridge_side(probe, calls):
    run = subprocess.run([sys.executable, WEBVIEW_TEST, probe, "--bench=%d" % calls], capture_output=True,
                         text=True, timeout=HANG_GUARD)
    for line in run.stdout.splitlines():
        if line.startswith("round trip of plugin:app|version: "):
            return json.loads(line.split(": ", 1)[1])["mean_ms"]
    raise SystemExit("the bridge's probe gave no figure:\n%s\n%s" % (run.stdout, run.stderr[-3000:]))


def webkit_side(baseline, calls):
    run = subprocess.run([baseline, str(calls)], capture_output=True, text=True, timeout=HANG_GUARD)
    for line in run.stdout.splitlines():
        if line.startswith("ROUNDTRIP "):
            return json.loads(line[len("ROUNDTRIP "):])["mean_ms"]
    raise SystemExit("the baseline gave no figure:\n%s\n%s" % (run.stdout, run.stderr[-3000:]))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    probe, baseline = sys.argv[1], sys.argv[2]
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 6
    sides = {"bridge": lambda: bridge_side(probe, calls), "webkit": lambda: webkit_side(baseline, calls)}
    got = {name: [] for name in sides}
    for r in range(rounds):
        for name in (list(sides) if r % 2 == 0 else list(sides)[::-1]):
            got[name].append(sides[name]())
    for name, xs in got.items():
        print("%-7s mean per call: median %.3f ms (min %.3f, max %.3f) over %d rounds of %d calls" % (
            name, statistics.median(xs), min(xs), max(xs), rounds, calls))
    pairs = [a / b for a, b in zip(got["bridge"], got["webkit"])]
    print("ratio of medians %.2f; per-round ratio median %.2f (min %.2f, max %.2f)" % (
        statistics.median(got["bridge"]) / statistics.median(got["webkit"]), statistics.median(pairs),
        min(pairs), max(pairs)))


if __name__ == "__main__":
    main()
