#!/usr/bin/env bash
# Runs a command on a private Xvfb display with a fresh user environment:
# its own HOME and XDG folders, no session bus, no accessibility bus, so
# that runs can go in parallel and leave nothing behind.
#   with-display.sh COMMAND [ARGS...]
set -euo pipefail

root=$(mktemp -d "${TMPDIR:-/tmp}/umbra-gtk.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the descriptor;
# -noreset keeps it from resetting, and dropping clients that connect meanwhile,
# whenever its last client leaves.
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 600); do
  [ -s "$root/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$root/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$root/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

mkdir -p "$root/home" "$root/data" "$root/cache" "$root/config" "$root/runtime"
chmod 0700 "$root/runtime"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_DATA_DIRS_OVERRIDE
export DISPLAY=":$(head -n1 "$root/display")"
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache" XDG_CONFIG_HOME="$root/config"
export UMBRA_TEST_ROOT="$root"
# Whatever the command makes in the temporary folder goes when the root goes.
mkdir -p "$root/tmp"
export TMPDIR="$root/tmp"

# Not exec: the trap must still stop the server.
set +e
"$@"
code=$?
exit $code
