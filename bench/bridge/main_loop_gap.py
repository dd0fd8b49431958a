"""The main loop's largest gap while a 100 MB message is refused: the bridge
probe in the real web view, a 5 ms GLib timer on the main thread noting the
longest time between two ticks. Rounds alternate a 100 MB call from our own
page (refused), the loop left idle for as long (the baseline: the timer's own
period and the machine's scheduling) and a 100 MB message from a remote
iframe. Set GAP_ALL=1 to print every round.

  main_loop_gap.py PROBE [ROUNDS]      (under tests/gtk/with-display.sh)
"""
import json
import os
import socket
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "..", "..", "tests", "bridge", "pages")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    probe = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port),
                               "--directory", os.path.join(PAGES, "remote")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run = subprocess.run([probe, "--frame=http://127.0.0.1:%d/frame.html" % port, "--gap=%d" % rounds],
                             env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"),
                             capture_output=True, text=True, timeout=60 + 30 * rounds)
    finally:
        server.kill()
        server.wait()
    report = next((json.loads(l[len("REPORT "):]) for l in run.stdout.splitlines() if l.startswith("REPORT ")), None)
    result = report and report.get("gap_rounds")
    if not result or not result.get("ok"):
        print("no figures: %s\n%s" % (result, run.stderr[-4000:]))
        return 1
    gaps = result["value"]
    base = statistics.median(gaps["idle"])
    print("largest main-loop gap per round, ms (%d rounds, alternating)" % rounds)
    for kind, what in (("large", "100 MB call from our page, refused"), ("idle", "idle loop, as long (baseline)"),
                       ("frame", "100 MB message from a remote iframe")):
        values = gaps[kind]
        print("  %-40s median %7.2f  max %7.2f  ratio to baseline %.2f" %
              (what, statistics.median(values), max(values), statistics.median(values) / base))
    if os.environ.get("GAP_ALL"):
        print(json.dumps(gaps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
