#!/usr/bin/env bash
# What the window costs while playing, the program and the X server together:
# for each case, starts Xvfb (a 1920x1080 screen) and a window manager
# (openbox), plays in the window, sizes or hides it with xdotool, and once
# it has settled (SETTLE seconds) reads the processor time of the program
# and of the server from /proc, again MEASURE seconds later, then the memory
# each holds (resident; the server's above what it held before the program
# started).
#   bench/window_cpu.sh BUILD_DIR [leafshow options...]
#   CASES="960x720 minimised:8000x8000" bench/window_cpu.sh BUILD_DIR
# A case is a window size (WIDTHxHEIGHT, or "opened" for the size it opens
# at), optionally after "minimised:" or "unmapped:".
set -euo pipefail
build=${1:?usage: bench/window_cpu.sh BUILD_DIR [leafshow options]}
shift
settle=${SETTLE:-5}
measure=${MEASURE:-30}
screen=${SCREEN:-1920x1080}
cases=${CASES:-opened ${screen} 8000x8000 16000x16000 minimised:opened minimised:8000x8000 unmapped:opened unmapped:8000x8000}
leafshow="$build/app/leafshow"
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "window_cpu.sh: needs $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb_pid="" wm_pid="" show_pid=""
stop() {
  for pid in "$show_pid" "$wm_pid" "$xvfb_pid"; do
    if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  done
  xvfb_pid="" wm_pid="" show_pid=""
}
trap 'stop; rm -rf "$work"' EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime, in clock ticks
resident() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }  # kB
hz=$(getconf CLK_TCK)

printf '%-22s %10s %10s %10s %12s %12s\n' case program server together "program MB" "server MB"
for case in $cases; do
  state=shown size=$case
  if [[ $case == *:* ]]; then state=${case%%:*} size=${case#*:}; fi
  # Xvfb picks a free display number and writes it once it is ready.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
  server_before=$(resident "$xvfb_pid")
  "$leafshow" --window "$@" >/dev/null 2>"$work/show.log" &
  show_pid=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^leafshow$' | head -1)
  if [[ $size != opened ]]; then xdotool windowsize "$window" "${size%x*}" "${size#*x}"; fi
  case $state in
    minimised) sleep 1; xdotool windowminimize "$window" ;;
    unmapped) sleep 1; xdotool windowunmap "$window" ;;
  esac
  sleep "$settle"
  program_before=$(ticks "$show_pid") server_ticks_before=$(ticks "$xvfb_pid")
  sleep "$measure"
  program_after=$(ticks "$show_pid") server_ticks_after=$(ticks "$xvfb_pid")
  program_kb=$(resident "$show_pid") server_kb=$(resident "$xvfb_pid")
  awk -v c="$case" -v p=$((program_after - program_before)) -v s=$((server_ticks_after - server_ticks_before)) \
    -v hz="$hz" -v t="$measure" -v pk="$program_kb" -v sk=$((server_kb - server_before)) \
    'BEGIN { printf "%-22s %9.2f%% %9.2f%% %9.2f%% %12.1f %12.1f\n", c, 100 * p / hz / t, 100 * s / hz / t, 100 * (p + s) / hz / t, pk / 1024, sk / 1024 }'
  stop
done
echo "(percentages of one core over ${measure} s, on a ${screen} screen; memory resident at the end)"
