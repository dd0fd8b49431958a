#!/usr/bin/env python3
"""How the generated file table scales: for 400, 4,000 and 40,000 synthetic
files, the generator's run and the compile of its output, each compile paired
with the compile of the same data without the table (the floor: what the bytes
alone cost the compiler), alternating.

usage: table_scaling.py EMBEDGEN [--cxx COMPILER] [--sizes 400,4000,40000] [--rounds N]
The compile uses the project's Release flags (-O3 -DNDEBUG -std=c++20) with
this repository's src/ on the include path. Times are wall seconds; CPU is
user + system of the whole process tree; memory is the largest resident set
of any process of that tree (the compiler proper, for a compile).
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FLAGS = ["-O3", "-DNDEBUG", "-std=c++20"]

WORDS = ("const let function return import export from await async class extends this new "
         "if else for while switch case break default null undefined true false typeof "
         "value items length index state props store render update event target detail "
         "width height color margin padding border display flex grid none auto solid").split()


def text_body(rng, size, kind):
    """Text that compresses like the web build's scripts and style sheets."""
    out, n = [], 0
    while n < size:
        if kind == "css":
            w = ".%s-%x{%s:%dpx;%s:#%06x}\n" % (rng.choice(WORDS), rng.randrange(1 << 16), rng.choice(WORDS),
                                               rng.randrange(400), rng.choice(WORDS), rng.randrange(1 << 24))
        else:
            w = "%s %s%d=%s(%d);" % (rng.choice(WORDS), rng.choice(WORDS), rng.randrange(1000),
                                     rng.choice(WORDS), rng.randrange(1 << 20))
        out.append(w)
        n += len(w)
    return "".join(out).encode()[:size]


def make_files(root, count, seed=20240601):
    """A web build of `count` files in folders of up to 100: mostly scripts and
    style sheets, some pictures (incompressible), icons and JSON."""
    rng = random.Random(seed)
    for i in range(count):
        pick = i % 20
        if pick < 10:
            kind, ext, size = "js", "js", rng.randrange(100, 1200)
        elif pick < 16:
            kind, ext, size = "css", "css", rng.randrange(100, 1000)
        elif pick < 18:
            kind, ext, size = "bin", "png", rng.randrange(100, 600)
        elif pick < 19:
            kind, ext, size = "js", "svg", rng.randrange(100, 800)
        else:
            kind, ext, size = "js", "json", rng.randrange(20, 400)
        folder = os.path.join(root, "_app", "immutable", "d%03d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        body = rng.randbytes(size) if kind == "bin" else text_body(rng, size, kind)
        with open(os.path.join(folder, "f%06d.%s" % (i, ext)), "wb") as f:
            f.write(body)
    with open(os.path.join(root, "index.html"), "wb") as f:
        f.write(b"<!DOCTYPE html><title>Nalvio</title>")


def measured(argv):
    """Wall seconds, CPU seconds and peak resident KB of a command and its children."""
    t0 = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise SystemExit("%s failed (%d):\n%s" % (argv[0], p.returncode, err[-3000:]))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def floor_source(table_source):
    """The same stored bytes, emitted and kept, with no table over them."""
    arrays = re.findall(r"^constexpr std::uint8_t (kData\d+)\[(\d+)\] =(.*?);$", table_source, re.S | re.M)
    if not arrays:
        raise SystemExit("no byte arrays found in the generated source")
    out = ["#include <cstdint>\n\nnamespace floor_only {\n"]
    for name, size, body in arrays:
        out.append("extern const std::uint8_t %s[%s];\nconst std::uint8_t %s[%s] =%s;\n" % (name, size, name, size, body))
    out.append("}  // namespace floor_only\n")
    return "".join(out)


def compile_cmd(cxx, source, obj):
    return [cxx, *FLAGS, "-I", os.path.join(ROOT, "src"), "-c", source, "-o", obj]


def fmt(xs, scale=1.0, spec="%.2f"):
    return spec % (statistics.median(xs) * scale)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("embedgen")
    ap.add_argument("--cxx", default=os.environ.get("CXX", "c++"))
    ap.add_argument("--sizes", default="400,4000,40000")
    ap.add_argument("--rounds", type=int, default=3, help="compile pairs per size (one at 40,000 and above)")
    args = ap.parse_args()
    embedgen = os.path.abspath(args.embedgen)
    print("compiler: %s (%s)" % (args.cxx, subprocess.run([args.cxx, "--version"], capture_output=True,
                                                           text=True).stdout.splitlines()[0]))
    print("flags: %s; load average %.1f" % (" ".join(FLAGS), os.getloadavg()[0]))
    rows = []
    for count in (int(s) for s in args.sizes.split(",")):
        work = tempfile.mkdtemp(prefix="nalvio-table-scaling-")
        try:
            web = os.path.join(work, "build")
            make_files(web, count)
            table_cpp = os.path.join(work, "table.cpp")
            gen = measured([embedgen, web, table_cpp])
            with open(table_cpp) as f:
                source = f.read()
            floor_cpp = os.path.join(work, "floor.cpp")
            with open(floor_cpp, "w") as f:
                f.write(floor_source(source))
            obj = os.path.join(work, "out.o")
            table, floor = [], []
            rounds = 1 if count >= 40000 else args.rounds
            for r in range(rounds):
                # ABBA: the order flips every round.
                order = [(table, table_cpp), (floor, floor_cpp)]
                for into, src in (order if r % 2 == 0 else order[::-1]):
                    into.append(measured(compile_cmd(args.cxx, src, obj)))
            rows.append((count, gen, table, floor, os.path.getsize(table_cpp)))
            print("%6d files: generator %.2f s wall, %.2f s CPU, %.0f MB; source %.1f MB" % (
                count, gen[0], gen[1], gen[2] / 1024, os.path.getsize(table_cpp) / 1e6), flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    print()
    print("%6s | %22s | %22s | %11s | %12s" % ("files", "table compile", "floor (data only)", "ratio",
                                                "table us/file"))
    print("%6s | %10s %11s | %10s %11s | %5s %5s | %12s" % ("", "s", "MB", "s", "MB", "time", "mem", ""))
    for count, gen, table, floor, _ in rows:
        tw = [x[0] for x in table]
        fw = [x[0] for x in floor]
        tm = [x[2] / 1024 for x in table]
        fm = [x[2] / 1024 for x in floor]
        print("%6d | %10s %11s | %10s %11s | %5.2f %5.2f | %12.0f" % (
            count, fmt(tw), fmt(tm, spec="%.0f"), fmt(fw), fmt(fm, spec="%.0f"),
            statistics.median(tw) / statistics.median(fw), statistics.median(tm) / statistics.median(fm),
            statistics.median(tw) / count * 1e6))
    if len(rows) > 1:
        first, last = rows[0], rows[-1]
        growth = statistics.median(x[0] for x in last[2]) / statistics.median(x[0] for x in first[2])
        print("\ncompile time grows %.1fx for %.0fx the files (linear: about %.0fx)" % (
            growth, last[0] / first[0], last[0] / first[0]))


if __name__ == "__main__":
    sys.exit(main())
