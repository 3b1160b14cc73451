#!/usr/bin/env bash
# Times the picture exports as a user runs them (best of RUNS runs each):
#   the whole show (frames 1 to 8707) as y4m at scale 2 to /dev/null,
#   a 10-second GIF at scale 2 (and its size),
#   a PNG of frame 8707, from start to exit.
#   bench/exports.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/exports.sh BUILD_DIR}
runs=${RUNS:-5}
leafshow="$build/app/leafshow"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall-clock seconds of $runs runs of a command.
best() {
  local best="" start end took
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "$@"
    end=$EPOCHREALTIME
    took=$(echo "$end - $start" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$took < $best" | bc -l) )); then best=$took; fi
  done
  echo "$best"
}

seconds=$(best "$leafshow" --headless --to 8707 --scale 2 --y4m /dev/null)
printf 'y4m, frames 1-8707, scale 2, to /dev/null: %.2f s, %.0f frames/s\n' "$seconds" "$(echo "8707 / $seconds" | bc -l)"

seconds=$(best "$leafshow" --headless --scale 2 --gif "$work/show.gif")
printf 'GIF, 10 s (182 frames), scale 2: %.2f s, %d bytes\n' "$seconds" "$(stat -c %s "$work/show.gif")"

seconds=$(best "$leafshow" --headless --from 8707 --to 8707 --png "$work/frame.png")
printf 'PNG of frame 8707 (--from 8707 --to 8707): %.1f ms start to exit\n' "$(echo "$seconds * 1000" | bc -l)"
seconds=$(best "$leafshow" --headless --to 8707 --png "$work/frame.png")
printf 'PNG of frame 8707 (--to 8707, every frame computed): %.1f ms start to exit\n' "$(echo "$seconds * 1000" | bc -l)"
