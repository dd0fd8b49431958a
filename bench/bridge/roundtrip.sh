#!/usr/bin/env bash
# Round trip of a trivial granted command ("plugin:app|version") from the
# page to native code and back, in the real web view under Xvfb, paired with
# WebKit's own message-with-reply round trip (roundtrip.py).
#   bench/bridge/roundtrip.sh [BUILD_DIR] [CALLS] [ROUNDS]
# BUILD_DIR should be a Release build without sanitizers (default build/bridge-release).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bridge-release}
calls=${2:-2000}
rounds=${3:-6}
if [ ! -x "$build/tests/bridge/bridge_webview_probe" ] ||
   [ ! -x "$build/bench/bridge/webkit_roundtrip_baseline" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALVIO_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target bridge_webview_probe webkit_roundtrip_baseline -j3 >/dev/null
fi
exec "$root/tests/gtk/with-display.sh" python3 "$root/bench/bridge/roundtrip.py" \
  "$build/tests/bridge/bridge_webview_probe" "$build/bench/bridge/webkit_roundtrip_baseline" \
  "$calls" "$rounds"
