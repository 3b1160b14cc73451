#!/usr/bin/env bash
# Times the picture exports as a user runs them (best of RUNS runs each):
#   the whole show (frames 1 to 8707) as y4m at scale 2 to /dev/null,
#   GIFs: 10 seconds at scale 2 (the default) and at scale 1, and the whole
#   show at scale 1, each with its size, the size gifsicle -O3 makes of it
#   and the size ffmpeg's GIF encoder makes of the same frames,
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

# A GIF export: its time and size; what gifsicle -O3 makes of it, and ffmpeg
# from its frames with a 16-colour palette, no dithering and transparency
# where pixels stay (every frame still exact for both).
gif() {
  local what=$1 seconds ours gifsicle ffmpeg
  shift
  seconds=$(best "$leafshow" --headless --gif "$work/show.gif" "$@")
  ours=$(stat -c %s "$work/show.gif")
  gifsicle -O3 "$work/show.gif" -o "$work/gifsicle.gif" 2>/dev/null
  gifsicle=$(stat -c %s "$work/gifsicle.gif")
  ffmpeg -v error -y -i "$work/show.gif" -vf palettegen=max_colors=16:reserve_transparent=1 "$work/palette.png"
  ffmpeg -v error -y -i "$work/show.gif" -i "$work/palette.png" -lavfi paletteuse=dither=none:diff_mode=rectangle \
    -gifflags +transdiff "$work/ffmpeg.gif"
  ffmpeg=$(stat -c %s "$work/ffmpeg.gif")
  printf 'GIF, %s: %.2f s, %d bytes; gifsicle -O3 of it %d bytes (ours %.2fx); ffmpeg %d bytes\n' \
    "$what" "$seconds" "$ours" "$gifsicle" "$(echo "$ours / $gifsicle" | bc -l)" "$ffmpeg"
}
gif "10 s (182 frames), scale 2" --scale 2
gif "10 s (182 frames), scale 1" --scale 1
gif "frames 1-8707, scale 1" --to 8707 --scale 1

seconds=$(best "$leafshow" --headless --from 8707 --to 8707 --png "$work/frame.png")
printf 'PNG of frame 8707 (--from 8707 --to 8707): %.1f ms start to exit\n' "$(echo "$seconds * 1000" | bc -l)"
seconds=$(best "$leafshow" --headless --to 8707 --png "$work/frame.png")
printf 'PNG of frame 8707 (--to 8707, every frame computed): %.1f ms start to exit\n' "$(echo "$seconds * 1000" | bc -l)"
