#!/usr/bin/env bash
# Round trip of a trivial granted command ("plugin:app|version") from the
# page to native code and back, in the real web view under Xvfb.
#   bench/bridge/roundtrip.sh [BUILD_DIR] [CALLS]
# BUILD_DIR should be a Release build without sanitizers (default build/bridge-release).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bridge-release}
calls=${2:-2000}
if [ ! -x "$build/tests/bridge/bridge_webview_probe" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALVIO_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target bridge_webview_probe -j4 >/dev/null
fi
exec "$root/tests/gtk/with-display.sh" python3 "$root/tests/bridge/webview_test.py" \
  "$build/tests/bridge/bridge_webview_probe" "--bench=$calls"
