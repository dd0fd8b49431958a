#!/usr/bin/env python3
"""The packaging step as a packager runs it: DESTDIR=... cmake --install.

Usage: install_test.py CASE CMAKE BUILD_DIR
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Failure, Session, check  # noqa: E402

APP_ID = "app.nalvio.desktop"
PREFIX = "/usr"
EXPECTED = {
    "usr/bin/nalvio": None,
    "usr/share/applications/%s.desktop" % APP_ID: None,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID: None,
    "usr/share/icons/hicolor/32x32/apps/%s.png" % APP_ID: 32,
    "usr/share/icons/hicolor/128x128/apps/%s.png" % APP_ID: 128,
    "usr/share/icons/hicolor/128x128@2/apps/%s.png" % APP_ID: 256,
}


@contextlib.contextmanager
def installed(cmake, build):
    """A staging folder holding what the install step put there; removed afterwards."""
    stage = tempfile.mkdtemp(prefix="nalvio-install-")
    try:
        env = dict(os.environ, DESTDIR=stage)
        done = subprocess.run([cmake, "--install", build, "--prefix", PREFIX], env=env,
                              capture_output=True, text=True)
        check(done.returncode == 0, "cmake --install failed:\n" + done.stdout + done.stderr)
        yield stage
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def run(argv):
    return subprocess.run(argv, capture_output=True, text=True)


def installs_exactly_the_program_entry_icons_and_metainfo(cmake, build):
    with installed(cmake, build) as stage:
        found = files_under(stage)
        check(found == set(EXPECTED), "installed %s, expected %s" % (sorted(found), sorted(EXPECTED)))
        check(os.access(os.path.join(stage, "usr/bin/nalvio"), os.X_OK), "the program is not executable")
        for path, size in EXPECTED.items():
            if size is None:
                continue
            out = run(["identify", "-format", "%m %wx%h", os.path.join(stage, path)]).stdout
            check(out == "PNG %dx%d" % (size, size), "%s is %r, not a %d-pixel PNG" % (path, out, size))
        entry = open(os.path.join(stage, "usr/share/applications/%s.desktop" % APP_ID)).read().splitlines()
        for line in ("StartupWMClass=Nalvio", "Icon=" + APP_ID, "Exec=nalvio"):
            check(line in entry, "the desktop entry lacks " + line)


def entry_and_metainfo_pass_their_validators(cmake, build):
    with installed(cmake, build) as stage:
        share = os.path.join(stage, "usr/share")
        for argv in (["desktop-file-validate", os.path.join(share, "applications/%s.desktop" % APP_ID)],
                     ["appstreamcli", "validate", "--no-net",
                      os.path.join(share, "metainfo/%s.metainfo.xml" % APP_ID)],
                     # The metainfo's launchable names the desktop entry that is installed beside it.
                     ["appstreamcli", "validate-tree", "--no-net", stage]):
            done = run(argv)
            check(done.returncode == 0, "%s failed:\n%s%s" % (argv[0], done.stdout, done.stderr))


def installed_program_opens_its_window(cmake, build):
    with installed(cmake, build) as stage:
        program = os.path.join(stage, "usr/bin/nalvio")
        with Session(program) as s:
            p = s.launch()
            win = s.main_window()
            wm_class = s.xprop(win, "WM_CLASS")
            check('"Nalvio"' in wm_class, "the window's class is not the entry's StartupWMClass: " + wm_class)
            p.send_signal(signal.SIGTERM)
            check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


def main():
    name, cmake, build = sys.argv[1:4]
    try:
        globals()[name](cmake, build)
    except Failure as e:
        print("FAILED: %s: %s" % (name, e), file=sys.stderr)
        return 1
    print("passed: " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
