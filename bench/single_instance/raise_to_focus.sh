#!/bin/bash
# Time from a raise trigger to the window mapped and focused, under openbox:
# the program's hidden window brought back by a later launch and by the
# tray's Activate, against a plain GTK window presented on a signal (the
# floor: the window manager mapping and focusing a window). Interleaved.
#   raise_to_focus.sh NALVIO BENCH_DIR [RUNS]
# BENCH_DIR holds raise_timer and raise_baseline. Prints the medians.
set -euo pipefail

nalvio=$(readlink -f "${1:?usage: raise_to_focus.sh NALVIO BENCH_DIR [RUNS]}")
dir=$(readlink -f "${2:?usage: raise_to_focus.sh NALVIO BENCH_DIR [RUNS]}")
runs=${3:-20}

work=$(mktemp -d /tmp/raise-bench-XXXXXX)
mkdir -m 0700 "$work/run"
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
  XDG_CONFIG_HOME=$work/config NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/displayfd ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/displayfd")"

# A bus of its own, without services: the program's tray item is on it.
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:path=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address=4 4>"$work/address" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/address ]] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/address")

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q WINDOW && break; sleep 0.1; done

window_of() {
  local w=""
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [[ -n $w ]] && break
    sleep 0.1
  done
  [[ -n $w ]] || { echo "no window $1" >&2; exit 1; }
  echo "$w"
}

"$nalvio" >"$work/nalvio.log" 2>&1 &
nalvio_pid=$!
pids+=($nalvio_pid)
"$dir/raise_baseline" >/dev/null 2>&1 &
baseline_pid=$!
pids+=($baseline_pid)
nalvio_window=$(window_of '^Nalvio$')
baseline_window=$(window_of '^raise-baseline$')
sleep 2  # let both settle before measuring

# A close request through the window manager; both windows hide on it.
hide() {
  wmctrl -i -c "$1"
  for _ in $(seq 300); do
    xwininfo -id "$1" | grep -q IsUnMapped && return 0
    sleep 0.02
  done
  echo "window $1 did not hide" >&2
  exit 1
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: >"$work/launch" >"$work/activate" >"$work/base"
for ((i = 0; i < runs; i++)); do
  hide "$nalvio_window"
  "$dir/raise_timer" "$nalvio_window" "launch:$nalvio" >>"$work/launch"
  hide "$nalvio_window"
  "$dir/raise_timer" "$nalvio_window" "activate:$nalvio_pid" >>"$work/activate"
  hide "$baseline_window"
  "$dir/raise_timer" "$baseline_window" "signal:$baseline_pid" >>"$work/base"
done

echo "runs: $runs"
echo "later launch to mapped and focused, median: $(median <"$work/launch") ms"
echo "tray Activate to mapped and focused, median: $(median <"$work/activate") ms"
echo "baseline (signal to a plain GTK window), median: $(median <"$work/base") ms"
