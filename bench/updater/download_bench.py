#!/usr/bin/env python3
"""The updater's download against curl's, whole process against whole process.

Starts bench_https_server (C++, OpenSSL, one thread) with a 100 MB file and
runs, alternating and in rounds whose order reverses every round, the
updater's download in a program of its own (updater_download_probe) and
`curl -o /dev/null` from the same server: with Content-Length, without it,
and the updater's download with verification of a prehashed signature
against curl's download alone. With Content-Length, curl writing the bytes
to a file in memory (tmpfs) runs in the same rounds: the updater holds the
download in memory, which /dev/null does not, and fresh memory costs. Each case's memory growth is read from a
fresh process. The server's CPU time per transfer is printed, to show that it
is not what limits either side.

Usage: download_bench.py BUILD_DIR [--pairs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

SIZE = 100 * 1000 * 1000


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def make_certificates(d):
    def run(*args):
        subprocess.run(args, cwd=d, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
        "ca.pem", "-days", "2", "-subj", "/CN=bench-ca", "-addext",
        "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
        "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(d, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")


def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


class Runner:
    def __init__(self, build, d, server, base, key, prehashed_sig):
        self.probe = os.path.join(build, "bench/updater/updater_download_probe")
        self.ca = os.path.join(d, "ca.pem")
        self.server = server
        self.base = base
        self.key = key
        self.sig = prehashed_sig
        self.server_cpu = []  # (ns, seconds) per transfer

    def timed(self, argv):
        before = cpu_ns(self.server.pid)
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        self.server_cpu.append((cpu_ns(self.server.pid) - before, seconds))
        if done.returncode != 0:
            sys.exit(f"{argv[0]} failed: {done.stderr.strip()}")
        return seconds, done.stdout

    def updater(self, path, verify=False):
        argv = [self.probe, self.base + path, self.ca]
        if verify:
            argv += [self.key, self.sig]
        seconds, out = self.timed(argv)
        fields = dict(item.split("=") for item in out.split())
        if int(fields["bytes"]) != SIZE:
            sys.exit("the updater's download is short")
        return seconds, fields

    def curl(self, path, output="/dev/null"):
        return self.timed(["curl", "-s", "-f", "--cacert", self.ca, "-o", output,
                           self.base + path])[0]

    def curl_to_memory(self, path, folder):
        output = os.path.join(folder, "download")
        try:
            return self.curl(path, output)
        finally:
            os.unlink(output)


def rounds(n, *runs):
    """n rounds of every run, the order reversed every round; times in seconds."""
    times = [[] for _ in runs]
    for i in range(n):
        order = list(enumerate(runs))
        if i % 2:
            order.reverse()
        for k, run in order:
            times[k].append(run())
    return times


def report_throughput(name, p, b, baseline="curl"):
    mbps = lambda t: SIZE / t / 1e6
    pq = quartiles([mbps(t) for t in p])
    bq = quartiles([mbps(t) for t in b])
    ratio = quartiles([bt / pt for pt, bt in zip(p, b)])
    print(f"{name}: updater {pq[1]:.0f} MB/s (quartiles {pq[0]:.0f}-{pq[2]:.0f}), "
          f"{baseline} {bq[1]:.0f} MB/s ({bq[0]:.0f}-{bq[2]:.0f}); "
          f"median of per-pair throughput ratios {ratio[1]:.3f}x ({ratio[0]:.3f}-{ratio[2]:.3f})")


def report_time(name, p, b):
    pq = quartiles([t * 1000 for t in p])
    bq = quartiles([t * 1000 for t in b])
    ratio = quartiles([pt / bt for pt, bt in zip(p, b)])
    print(f"{name}: updater {pq[1]:.0f} ms (quartiles {pq[0]:.0f}-{pq[2]:.0f}), "
          f"curl's download alone {bq[1]:.0f} ms ({bq[0]:.0f}-{bq[2]:.0f}); "
          f"median of per-pair time ratios {ratio[1]:.3f}x ({ratio[0]:.3f}-{ratio[2]:.3f})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--pairs", type=int, default=17)
    ap.add_argument("--memory-runs", type=int, default=5)
    args = ap.parse_args()
    build = os.path.abspath(args.build)

    with tempfile.TemporaryDirectory() as d:
        make_certificates(d)
        big = os.path.join(d, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(SIZE))
        signed = subprocess.run([os.path.join(build, "bench/updater/updater_bench_sign"), big],
                                check=True, stdout=subprocess.PIPE, text=True).stdout.split()
        key, prehashed_sig = signed[0], signed[1]
        port_file = os.path.join(d, "port")
        server = subprocess.Popen([os.path.join(build, "bench/updater/updater_bench_https_server"),
                                   os.path.join(d, "server.pem"), os.path.join(d, "server.key"),
                                   big, port_file])
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(port_file):
                if server.poll() is not None or time.monotonic() > deadline:
                    sys.exit("the benchmark server did not start")
                time.sleep(0.05)
            with open(port_file) as f:
                base = f"https://127.0.0.1:{int(f.read())}"
            r = Runner(build, d, server, base, key, prehashed_sig)

            # Warm both sides (page cache, the server's first handshakes).
            r.updater("/big.bin")
            r.curl("/big.bin")
            r.server_cpu.clear()

            n = args.pairs
            load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
            print(f"100 MB over HTTPS from 127.0.0.1, {n} rounds of whole processes, alternating "
                  f"(load average {load} on {os.cpu_count()} cores)")
            # /dev/shm: Debian's tmpfs.
            with tempfile.TemporaryDirectory(dir="/dev/shm") as m:
                p, b, c = rounds(n, lambda: r.updater("/big.bin")[0], lambda: r.curl("/big.bin"),
                                 lambda: r.curl_to_memory("/big.bin", m))
            report_throughput("download with Content-Length", p, b)
            report_throughput("  the same rounds against curl writing to tmpfs", p, c,
                              "curl to tmpfs")
            p, b = rounds(n, lambda: r.updater("/nolength/big.bin")[0],
                          lambda: r.curl("/nolength/big.bin"))
            report_throughput("download without Content-Length", p, b)
            p, b = rounds(n, lambda: r.updater("/big.bin", verify=True)[0],
                          lambda: r.curl("/big.bin"))
            report_time("download + verification (prehashed)", p, b)

            cpu = [ns / 1e6 for ns, _ in r.server_cpu]
            share = [ns / 1e9 / s for ns, s in r.server_cpu]
            c, s = quartiles(cpu), quartiles(share)
            print(f"server CPU per transfer: {c[1]:.0f} ms (quartiles {c[0]:.0f}-{c[2]:.0f}), "
                  f"{s[1] * 100:.0f} % of one core over the transfer ({s[0] * 100:.0f}-"
                  f"{s[2] * 100:.0f} %)")

            print(f"memory growth (peak resident minus resident before the download), "
                  f"a fresh process per run, median of {args.memory_runs}:")
            for name, path in (("with Content-Length", "/big.bin"),
                               ("without Content-Length", "/nolength/big.bin")):
                growth = []
                for _ in range(args.memory_runs):
                    fields = r.updater(path)[1]
                    growth.append(int(fields["peak_rss"]) - int(fields["rss_before"]))
                g = statistics.median(growth)
                print(f"  {name}: {g / 1e6:.1f} MB for {SIZE / 1e6:.0f} MB, {g / SIZE:.4f}x the size")
        finally:
            server.terminate()
            server.wait(timeout=30)


if __name__ == "__main__":
    main()
