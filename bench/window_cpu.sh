#!/usr/bin/env bash
# The window's processor time while playing, under a virtual X display:
# starts Xvfb on a free display, plays in the window, and reads the
# program's user + system time from /proc once it has settled (SETTLE
# seconds) and again MEASURE seconds later.
#   bench/window_cpu.sh BUILD_DIR [leafshow options...]
set -euo pipefail
build=${1:?usage: bench/window_cpu.sh BUILD_DIR [leafshow options]}
shift
settle=${SETTLE:-5}
measure=${MEASURE:-30}
leafshow="$build/app/leafshow"
work=$(mktemp -d)
xvfb_pid="" show_pid=""
cleanup() {
  [[ -n "$show_pid" ]] && kill "$show_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it once it is ready.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
display=":$(cat "$work/display")"

DISPLAY=$display "$leafshow" --window "$@" &
show_pid=$!
ticks() { awk '{print $14 + $15}' "/proc/$show_pid/stat"; }  # utime + stime, in clock ticks
sleep "$settle"
before=$(ticks)
sleep "$measure"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v d=$((after - before)) -v hz="$hz" -v s="$measure" \
  'BEGIN { printf "window: %.2f%% of one core (%.2f s of processor time in %d s of playing)\n", 100 * d / hz / s, d / hz, s }'
