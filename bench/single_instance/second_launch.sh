#!/bin/bash
# Whole-process time of a later launch (start to exit 0, handing over to a
# running first instance) against a baseline program, interleaved in one run.
#   second_launch.sh NALVIO BASELINE [RUNS]
# Starts its own Xvfb when DISPLAY is unset. Prints the medians and the ratio.
set -euo pipefail

nalvio=$(readlink -f "${1:?usage: second_launch.sh NALVIO BASELINE [RUNS]}")
baseline=$(readlink -f "${2:?usage: second_launch.sh NALVIO BASELINE [RUNS]}")
runs=${3:-30}
identifier=app.nalvio.desktop

work=$(mktemp -d /tmp/si-bench-XXXXXX)
mkdir -m 0700 "$work/run"
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
  XDG_CONFIG_HOME=$work/config DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1

xvfb_pid=""
first_pid=""
cleanup() {
  [[ -n $first_pid ]] && kill "$first_pid" 2>/dev/null && wait "$first_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -z ${DISPLAY:-} ]]; then
  exec 3<> "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/displayfd ]] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$work/displayfd")"
fi

"$nalvio" >"$work/first.log" 2>&1 &
first_pid=$!
socket=$XDG_RUNTIME_DIR/$identifier-sic/$identifier-siw
for _ in $(seq 300); do
  [[ -S $socket ]] && break
  sleep 0.1
done
[[ -S $socket ]] || { echo "first instance did not start listening" >&2; cat "$work/first.log" >&2; exit 1; }
sleep 2  # let the first instance's start settle before measuring

# Milliseconds a command takes from start to end; fails unless it exits 0.
time_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "$* exited $?" >&2; return 1; }
  end=$EPOCHREALTIME
  awk -v s="${start/./}" -v e="${end/./}" 'BEGIN {printf "%.3f\n", (e - s) / 1000}'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$work/later" >"$work/base"
for ((i = 0; i < runs; i++)); do
  time_ms "$nalvio" --bench-run "$i" >>"$work/later"
  time_ms "$baseline" >>"$work/base"
done
kill -0 "$first_pid" || { echo "first instance ended during the run" >&2; exit 1; }

later=$(median <"$work/later")
base=$(median <"$work/base")
echo "runs: $runs"
echo "later launch median: $later ms"
echo "baseline median:     $base ms"
awk -v l="$later" -v b="$base" 'BEGIN {printf "ratio:               %.3f\n", l / b}'
