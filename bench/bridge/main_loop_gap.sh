#!/usr/bin/env bash
# The main loop's largest gap while a 100 MB message is refused, in the real
# web view under Xvfb (see main_loop_gap.py). Target: a few milliseconds.
#   bench/bridge/main_loop_gap.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR should be a Release build without sanitizers (default build/bridge-release).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bridge-release}
rounds=${2:-10}
if [ ! -x "$build/tests/bridge/bridge_webview_probe" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALVIO_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target bridge_webview_probe -j3 >/dev/null
fi
exec "$root/tests/gtk/with-display.sh" python3 "$root/bench/bridge/main_loop_gap.py" \
  "$build/tests/bridge/bridge_webview_probe" "$rounds"
