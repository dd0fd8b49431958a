#!/usr/bin/env python3
"""Process start to the web view's first finished load: the shell against the
least GTK + WebKitGTK program loading the same page, in pairs whose order
alternates (A B, B A, A B, ...).

usage: startup_bench.py NALVIO MINIMAL_WEBVIEW WEB_BUILD_DIR [PAIRS]

Each run gets fresh HOME and XDG folders. When a run reports its first
finished load, its whole process tree (the UI process and WebKit's web and
network processes) is stopped, the CPU time of every process is read, and the
tree is killed; the next run starts only once every process of it has ended.
The shell reports its first finished load on standard error when
UMBRA_REPORT_LOAD_FINISHED is set (a framework diagnostic; off otherwise).

Printed: per program the medians and quartiles of the time to load-finished
and of the tree's CPU time at that moment (in all and per process kind); then
the ratio of the medians and the median (and quartiles) of the per-pair ratios.
"""
import ctypes
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from harness import Session  # noqa: E402

HANG_GUARD = 60.0
TICK = os.sysconf("SC_CLK_TCK")
PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Orphans of a killed UI process are handed to us, so that we can wait for them."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit("prctl(PR_SET_CHILD_SUBREAPER): %s" % os.strerror(ctypes.get_errno()))


def stat_of(pid):
    """(comm, ppid, session, CPU seconds of the process and its waited-for children,
    start time) or None once the process is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    comm = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    # fields[0] is the state (field 3 of proc(5)); field n is fields[n - 3].
    ppid, session = int(fields[1]), int(fields[3])
    cpu_self = (int(fields[11]) + int(fields[12])) / TICK
    cpu_children = (int(fields[13]) + int(fields[14])) / TICK
    return comm, ppid, session, cpu_self + cpu_children, int(fields[19]), fields[0]


def process_tree(root):
    """Every live process that descends from `root` or shares its session."""
    table = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = stat_of(int(name))
            if s:
                table[int(name)] = s
    tree = {root} if root in table else set()
    grew = True
    while grew:
        grew = False
        for pid, (_, ppid, session, *_rest) in table.items():
            if pid not in tree and (ppid in tree or session == root):
                tree.add(pid)
                grew = True
    return {pid: table[pid] for pid in tree}


def freeze(root):
    """Stops the whole tree (again until nothing new appears) and returns it."""
    stopped = {}
    while True:
        tree = process_tree(root)
        fresh = [pid for pid in tree if pid not in stopped]
        if not fresh:
            return stopped
        for pid in fresh:
            try:
                os.kill(pid, signal.SIGSTOP)
            except ProcessLookupError:
                continue
            stopped[pid] = tree[pid]


def kind_of(comm, root_comm):
    if comm == root_comm:
        return "ui"
    if comm.startswith("WebKitWebProces"):
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


def reap_all(procs, timeout=HANG_GUARD):
    """Kills every process of the tree and waits until each has ended."""
    for pid in procs:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + timeout
    left = dict(procs)
    while left:
        for pid, info in list(left.items()):
            try:
                done, _ = os.waitpid(pid, os.WNOHANG)  # ours, or handed to us as an orphan
                if done == pid:
                    del left[pid]
                    continue
            except ChildProcessError:
                pass
            now = stat_of(pid)
            if now is None or now[4] != info[4]:  # gone, or the number was reused
                del left[pid]
        if left and time.monotonic() > deadline:
            raise SystemExit("processes did not end: %s" % sorted(left))
        if left:
            time.sleep(0.002)


def one_run(session, argv):
    env = dict(session.env)
    fresh = tempfile.mkdtemp(prefix="nalvio-bench-")
    for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"),
                     ("XDG_CONFIG_HOME", "config"), ("XDG_RUNTIME_DIR", "runtime")):
        os.makedirs(os.path.join(fresh, sub), mode=0o700)
        env[var] = os.path.join(fresh, sub)
    env["UMBRA_REPORT_LOAD_FINISHED"] = "1"
    t0 = time.monotonic()
    p = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         start_new_session=True)
    elapsed, buffered = None, b""
    try:
        while elapsed is None:
            left = t0 + HANG_GUARD - time.monotonic()
            if left <= 0 or not select.select([p.stderr], [], [], left)[0]:
                break
            chunk = os.read(p.stderr.fileno(), 65536)
            if not chunk:
                break
            buffered += chunk
            if b"load-finished" in buffered:
                elapsed = time.monotonic() - t0
        tree = freeze(p.pid)
    finally:
        reap_all(process_tree(p.pid))
        p.returncode = 0
        p.stderr.close()
        shutil.rmtree(fresh, ignore_errors=True)
    if elapsed is None:
        raise SystemExit("no load-finished from %s:\n%s" % (argv[0], buffered[-3000:].decode(errors="replace")))
    root_comm = tree[p.pid][0] if p.pid in tree else os.path.basename(argv[0])[:15]
    cpu = {"ui": 0.0, "web": 0.0, "network": 0.0, "other": 0.0}
    for info in tree.values():
        cpu[kind_of(info[0], root_comm)] += info[3]
    return {"wall": elapsed, "cpu": sum(cpu.values()), **{"cpu_" + k: v for k, v in cpu.items()}}


def quartiles(xs):
    q = statistics.quantiles(sorted(xs), n=4)
    return statistics.median(xs), q[0], q[2]


def describe(name, runs, key, scale=1000.0):
    xs = [r[key] for r in runs]
    m, lo, hi = quartiles(xs)
    return "%-16s %-12s median %7.0f  p25 %7.0f  p75 %7.0f  min %7.0f  max %7.0f" % (
        name, key, m * scale, lo * scale, hi * scale, min(xs) * scale, max(xs) * scale)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    nalvio, minimal, web = (os.path.abspath(a) for a in sys.argv[1:4])
    pairs = int(sys.argv[4]) if len(sys.argv) > 4 else 30
    become_subreaper()
    programs = {"minimal_webview": [minimal, web], "nalvio": [nalvio]}
    runs = {name: [] for name in programs}
    load_before = os.getloadavg()
    with Session(nalvio) as s:
        for argv in programs.values():
            one_run(s, argv)  # warms the file cache; not counted
        for i in range(pairs):
            order = list(programs) if i % 2 == 0 else list(programs)[::-1]
            for name in order:
                runs[name].append(one_run(s, programs[name]))
    load_after = os.getloadavg()

    print("%d pairs, order alternating; load average %.1f before, %.1f after (times in ms)" % (
        pairs, load_before[0], load_after[0]))
    for key in ("wall", "cpu", "cpu_ui", "cpu_web", "cpu_network", "cpu_other"):
        for name in programs:
            print(describe(name, runs[name], key))
    for key in ("wall", "cpu", "cpu_ui", "cpu_web"):
        base = statistics.median(r[key] for r in runs["minimal_webview"])
        ours = statistics.median(r[key] for r in runs["nalvio"])
        per_pair = [a[key] / b[key] for a, b in zip(runs["nalvio"], runs["minimal_webview"]) if b[key] > 0]
        m, lo, hi = quartiles(per_pair)
        print("%-12s ratio of medians %.3f; per-pair ratio median %.3f (p25 %.3f, p75 %.3f)" % (
            key, ours / base if base else float("nan"), m, lo, hi))


if __name__ == "__main__":
    main()
