"""The command bridge in the real web view: runs the probe with a remote page
served on loopback for its iframe, and checks what the test page saw.

  webview_test.py PROBE [--bench=N]      (under tests/gtk/with-display.sh)
Prints the round-trip figures when --bench is given.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# JavaScriptCore's shared_ptr releases, which UBSan's vptr check cannot see.
UBSAN_SUPP = os.path.join(HERE, "..", "gtk", "ubsan.supp")
HANG_GUARD = 120


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def refused(name):
    return {"ok": False, "error": "Command " + name + " not allowed by ACL"}


def invalid(why):
    return {"ok": False, "error": "invalid command call: " + why}


# What every foreign frame reports: no bridge object, no relay handler, no
# relay taking its messages, no command key passing through its document.
NO_BRIDGE = {"bridge": "undefined", "handler": False, "taken": False, "key": None}


EXPECTED = {
    "bridge_is_frozen": {"ok": True, "value": True},
    "set_title": refused("plugin:window|set_title"),
    "process_exit": refused("plugin:process|exit"),
    "log": refused("plugin:log|log"),
    "case_differs": refused("plugin:window|Minimize"),
    "no_prefix": {"ok": False, "error": "Command nalvio_command not found"},
    "not_served": {"ok": False, "error": "Command new not found"},
    "no_key": {"ok": False, "error": "invalid command key"},
    "wrong_key": {"ok": False, "error": "invalid command key"},
    "missing_cmd": {"ok": False, "error": "invalid command call: missing command name"},
    "is_maximized": {"ok": True, "value": False},
    "version": {"ok": True, "value": "1.153.0"},
    "channel_data_unknown": {"ok": False, "error": "channel not found"},
    "channel": {"ok": True, "value": list(range(200))},
    "remote_iframe": {"ok": False, "error": "no bridge in this frame"},
    "frame_remote": NO_BRIDGE,
    "frame_data": NO_BRIDGE,
    "frame_srcdoc": NO_BRIDGE,
    "frame_blob": NO_BRIDGE,
    "hidden_channel": {"ok": True, "value": {"start": 0, "messages": [{"n": 0}, {"n": 1}, {"n": 2}]}},
    "oversized_17mb": invalid("message too large"),
    "oversized_100mb": invalid("message too large"),
    "oversized_utf8": invalid("message too large"),
    "not_json": invalid("not JSON"),
    "not_text": invalid("the message is not text"),
    "raw_lone_surrogate": invalid("a text holds a lone surrogate"),
    "escaped_lone_surrogate": invalid("a text holds a lone surrogate"),
    "surrogate_pair": {"ok": True, "value": "1.153.0"},
    "long_address": invalid("the page's address is too long"),
    "reload_channel": None,
    "after_reload": {"ok": False, "error": "channel not found"},
    "maximized_after": {"ok": True, "value": True},
    "minimize": {"ok": True, "value": None},
    "close": {"ok": True, "value": None},
    "visible_after_close": {"ok": True, "value": False},
}


def main():
    probe = sys.argv[1]
    bench = next((a for a in sys.argv[2:] if a.startswith("--bench=")), "--bench=0")
    procs = []
    try:
        if shutil.which("openbox"):
            procs.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
            time.sleep(1.0)
        port = free_port()
        procs.append(subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port),
                                       "--directory", os.path.join(HERE, "pages", "remote")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0",
                   UBSAN_OPTIONS="print_stacktrace=1:suppressions=" + UBSAN_SUPP)
        run = subprocess.run([probe, "--frame=http://127.0.0.1:%d/frame.html" % port, bench], env=env,
                             capture_output=True, text=True, timeout=HANG_GUARD)
    finally:
        for p in reversed(procs):
            p.kill()
            p.wait()
    report = None
    for line in run.stdout.splitlines():
        if line.startswith("REPORT "):
            report = json.loads(line[len("REPORT "):])
    if run.returncode != 0 or report is None:
        print("probe ended with %d without a report\n%s\n%s" % (run.returncode, run.stdout, run.stderr[-4000:]))
        return 1
    failures = []
    for case, expected in EXPECTED.items():
        if report.get(case) != expected:
            failures.append("%s: expected %s, got %s" % (case, json.dumps(expected), json.dumps(report.get(case))))
    resize = report.get("resize", {})
    if not (resize.get("ok") and set(resize.get("value", {})) == {"width", "height"}):
        failures.append("resize: no resize event reached the listener: %s" % json.dumps(resize))
    if "gap_ms" in report:
        print("largest main-loop gap while large messages were refused: %s ms" % report["gap_ms"]["value"])
    if "bench" in report:
        print("round trip of plugin:app|version: %s" % json.dumps(report["bench"]["value"]))
    for f in failures:
        print("FAIL " + f)
    print("%d of %d cases passed" % (len(EXPECTED) + 1 - len(failures), len(EXPECTED) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
