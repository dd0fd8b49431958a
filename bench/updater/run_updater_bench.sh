#!/usr/bin/env bash
# The download pairs (download_bench.py: whole processes, the updater's
# download against curl's, with the server's CPU and each case's memory in a
# fresh process), then the verification of 100 MB on its own.
# Usage: run_updater_bench.sh <build dir> [--pairs N]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/download_bench.py" "$build" "$@"
"$build/bench/updater/updater_bench"
