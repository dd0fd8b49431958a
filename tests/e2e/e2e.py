#!/usr/bin/env python3
"""End-to-end cases of the real program. Usage: e2e.py CASE PROGRAM ARTIFACT_DIR"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Failure, Session, check, wait_for  # noqa: E402

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def size_of(s, win):
    g = s.geometry(win)
    return int(g["Width"]), int(g["Height"])


@case
def window_opens_undecorated_at_its_content_size(program, artifacts):
    with Session(program) as s:
        p = s.launch()
        win = s.main_window()
        wait_for(lambda: size_of(s, win) == (1280, 800), "a 1280x800 window")
        hints = s.xprop(win, "WM_NORMAL_HINTS")
        check("minimum size: 960 by 600" in hints, "minimum size hint missing:\n" + hints)
        motif = s.xprop(win, "_MOTIF_WM_HINTS")
        # flags, functions, decorations...: decorations 0 means no frame and no title bar.
        fields = [f.strip() for f in motif.split("=", 1)[1].split(",")] if "=" in motif else []
        check(len(fields) >= 3 and fields[2] == "0x0", "window asks for decorations: " + motif)
        check(p.poll() is None, "the program ended on its own")
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


@case
def window_manager_keeps_the_minimum_size(program, artifacts):
    with Session(program, window_manager=True) as s:
        p = s.launch()
        win = s.main_window()
        wait_for(lambda: size_of(s, win) == (1280, 800), "a 1280x800 window")
        frame = s.xprop(win, "_NET_FRAME_EXTENTS")
        check("= 0, 0, 0, 0" in frame or "not found" in frame, "the window manager drew a frame: " + frame)
        s.xdotool("windowsize", str(win), "800", "500")
        time.sleep(1.0)  # let the window manager apply (or refuse) the request
        w, h = size_of(s, win)
        check(w >= 960 and h >= 600, "shrunk below the minimum: %dx%d" % (w, h))
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


@case
def quit_signals_end_with_zero(program, artifacts):
    for sig in (signal.SIGTERM, signal.SIGINT):
        with Session(program) as s:
            p = s.launch()
            s.main_window()
            p.send_signal(sig)
            code = s.wait_exit(p)
            check(code == 0, "%s gave exit code %d" % (sig.name, code))


@case
def command_line_arguments_change_nothing(program, artifacts):
    with Session(program) as s:
        p = s.launch("--display=:9999", "--gtk-module=no-such-module", "--name=Other", "--class=Other",
                     "--sync", "--help", "extra")
        win = s.main_window()
        wait_for(lambda: size_of(s, win) == (1280, 800), "a 1280x800 window")
        check("Other" not in s.xprop(win, "WM_CLASS"), "GTK acted on --class")
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


@case
def missing_runtime_shows_the_dialog_then_ends_with_101(program, artifacts):
    with Session(program) as s:
        empty = os.path.join(s.root, "no-runtime")
        os.mkdir(empty)
        p = s.launch(env_extra={"WEBKIT_EXEC_PATH": empty})
        dialog = wait_for(lambda: s.search(["--name", "^Error$"]), "the missing-runtime dialog")[0]
        s.screenshot(os.path.join(artifacts, "missing-runtime-dialog.png"))
        check(len(s.search(["--name", "^Error$"])) == 1, "more than one dialog")
        check(not s.search(["--name", "^Nalvio$"]), "a main window exists beside the dialog")
        s.xdotool("windowfocus", "--sync", str(dialog))
        s.xdotool("key", "--clearmodifiers", "Return")
        code = s.wait_exit(p)
        err = p.stderr.read().decode(errors="replace")
        check(code == 101, "exit code %d, stderr: %s" % (code, err))
        check("Failed to setup app: " in err, "no start-up failure message: " + err)


@case
def page_renders_from_the_embedded_table(program, artifacts):
    with Session(program) as s:
        p = s.launch()
        win = s.main_window()
        shot = os.path.join(artifacts, "main-window.png")

        def rendered():
            s.screenshot(shot, win)
            colours = s.run(["identify", "-format", "%k", shot]).stdout.strip()
            return colours.isdigit() and int(colours) > 50

        wait_for(rendered, "the page to render", interval=0.5)
        p.send_signal(signal.SIGTERM)
        check(s.wait_exit(p) == 0, "SIGTERM did not end the program with 0")


def main():
    name, program, artifacts = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    os.makedirs(artifacts, exist_ok=True)
    try:
        CASES[name](program, artifacts)
    except Failure as e:
        print("FAILED: %s: %s" % (name, e), file=sys.stderr)
        return 1
    print("passed: " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
