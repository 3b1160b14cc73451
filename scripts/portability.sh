#!/usr/bin/env bash
# Proves that builds for other machines show the native build's frames, byte
# for byte: WebAssembly under Node, and under qemu-user each architecture the
# table of targets (cmake/targets.txt) marks portable (each one's toolchain
# file, cmake/TRIPLE.cmake, says what its arithmetic brings). For each: the
# digest of display memory of every frame from 1 to 20,000, around each point
# where a counter halves its step or stops and at the decisions that lie
# closest to their turning points, whole dumps of some, and the unit tests of
# core, content, engine and render (GoogleTest built for each target from
# Debian's googletest sources). Only the portable part is built for a target.
# Where the table says program, the whole program is built as well, and the
# files it writes (PNG, GIF, YUV4MPEG2, the asciicast recording, the screen
# dump) must be the native program's, byte for byte.
#   scripts/portability.sh [NATIVE_BUILD]   (default build/gcc; configured if missing)
#   PORTABILITY_TARGETS="armhf s390x" scripts/portability.sh   (some targets only)
# Builds go to $BUILD_ROOT/TARGET (BUILD_ROOT: build), results and logs to
# $BUILD_ROOT/portability. Targets are built and run side by side, on as many
# cores as nproc allows (taskset limits it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/targets.sh

out=${BUILD_ROOT:-build}
native=${1:-$out/gcc}
jobs=$(nproc)
mapfile -t portable < <(target_archs portable)
mapfile -t whole_program < <(target_archs program)
all_targets=(wasm "${portable[@]}")
read -r -a targets <<<"${PORTABILITY_TARGETS:-${all_targets[*]}}"
for target in "${targets[@]}"; do
  if [[ " ${all_targets[*]} " != *" $target "* ]]; then
    echo "portability.sh: no target $target (the targets: ${all_targets[*]})" >&2
    exit 2
  fi
done
# emscripten's optimizer runs on the system node, which finds Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# A target's toolchain file, and what runs its programs here.
toolchain_of() { echo "cmake/$(target_field "$1" triple).cmake"; }
runner_of() { if [[ $1 == wasm ]]; then echo node; else echo "qemu-$(target_field "$1" qemu)"; fi; }
digests_of() { if [[ $1 == wasm ]]; then echo "$out/wasm/tests/portability/frame_digests.js"; else echo "$out/$1/tests/portability/frame_digests"; fi; }

# Frames where a counter first reaches a power of two (its step halves) or
# stops: wavePhase at 81,864 ... 18,073,720, swayPhase at 136,418 ...
# 16,832,417, frameCount at 16,777,216; 8707 is the scroller's last move.
# (The decisions of the show closest to their turning points are checked on
# each target by the unit tests, engine/quick_sines_test.cpp.)
ranges=(1 20000  81860 81870  136415 136422  273933 273940  328585 328592  544533 544540  1103774 1103781
        1296501 1296508  5490805 5490812  16777206 16777226  16832407 16832427  18073710 18073730)
dumps=(1 8707 20000 16777216 16832417 18073720 18073730)
args=()
for ((i = 0; i < ${#ranges[@]}; i += 2)); do args+=(--from "${ranges[i]}" --to "${ranges[i + 1]}"); done
for frame in "${dumps[@]}"; do args+=(--dump "$frame"); done

results=$out/portability
rm -rf "$results"
mkdir -p "$results"
TIMEFORMAT='%R %U %S'  # bash's time: wall, user and system seconds

# Runs "$@" with its output in LOG and its seconds (wall, CPU) in TIMES;
# returns its status.
timed() {
  local log=$1 times=$2
  shift 2
  local status=0
  { time "$@" >"$log" 2>&1 || status=$?; } 2>"$times.raw"
  awk '{ printf "%.0f %.0f\n", $1, $2 + $3 }' "$times.raw" >"$times"
  rm -f "$times.raw"
  return $status
}

# The libraries the whole program needs on another architecture (zlib,
# libpng): Debian's -dev packages of that architecture, fetched with apt-get (which
# checks them against the signed archive) and unpacked here, not installed;
# only their headers and static archives are used. dpkg must know the
# architecture (scripts/install-deps.sh adds it).
target_libraries() {
  local arch=$1 dir=$out/target-libraries/$1
  if [[ -f "$dir/.complete" ]]; then return 0; fi
  rm -rf "$dir" "$dir.debs"
  mkdir -p "$dir.debs"
  (cd "$dir.debs" && apt-get download -q "zlib1g-dev:$arch" "libpng-dev:$arch") >"$results/$arch-libraries.log" 2>&1 || {
    echo "could not fetch the $arch libraries (see $results/$arch-libraries.log; scripts/install-deps.sh adds the architecture)" >&2
    return 1
  }
  for deb in "$dir.debs"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
  rm -rf "$dir.debs"
  touch "$dir/.complete"
}

configure() {
  local target=$1 dir=$out/$1
  if [[ -f "$dir/build.ninja" ]]; then return 0; fi
  if [[ $target == wasm ]]; then
    emcmake cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_WERROR=ON
  elif [[ $target == *-program ]]; then
    local arch=${target%-program}
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE="$(toolchain_of "$arch")" -DLEAFSHOW_TARGET_LIBRARIES="$(cd "$out/target-libraries/$arch" && pwd)" \
      -DLEAFSHOW_PORTABLE_ONLY=OFF -DLEAFSHOW_WINDOW=OFF -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=OFF
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_WERROR=ON -DLEAFSHOW_BENCH=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$(toolchain_of "$target")"
  fi
}

# One target's part: configured if new, then built (the program alone for ARCH-program).
build() {
  local target=$1
  configure "$target" || return 1
  if [[ $target == *-program ]]; then
    cmake --build "$out/$target" -j "$per_build" --target leafshow
  else
    cmake --build "$out/$target" -j "$per_build"
  fi
}

# Names the first frames that differ and, in each dumped frame that differs,
# the first cells (row and column from 0) whose glyph or attribute differ.
compare() {
  local name=$1 file=$2
  if cmp -s "$results/native.txt" "$file"; then
    echo "$name: $frames frames equal to the native build's"
    return 0
  fi
  echo "$name: frames differ from the native build's (< native, > $name):" >&2
  diff <(grep -v '^dump' "$results/native.txt") <(grep -v '^dump' "$file") | head -n 10 >&2 || true
  awk '$1 != "dump" { next }
       NR == FNR { native[$2] = $3; next }
       ($2 in native) && native[$2] != $3 {
         shown = 0
         for (i = 1; i <= length($3) && shown < 4; i += 4) {
           if (substr(native[$2], i, 4) != substr($3, i, 4)) {
             cell = (i - 1) / 4
             printf "  frame %s, row %d column %d: %s native, %s here\n", $2, int(cell / 40), cell % 40, substr(native[$2], i, 4), substr($3, i, 4)
             ++shown
           }
         }
       }' "$results/native.txt" "$file" >&2
  return 1
}

# The native program's files and another architecture's, for the same command
# lines: frames around the scroller's last move with the built-in font; with
# a gzipped PSF2 font (16 by 32, two bytes a glyph row), square pixels, 256
# colours one column a cell, and keys read from a file.
export_runs=(
  "--from 8690 --to 8710"
  "--to 24 --font /usr/share/consolefonts/Lat15-Terminus32x16.psf.gz --square --scale 1 --colors 256 --narrow --keys KEYS"
)
#   write_exports DIR PROGRAM...   (PROGRAM: the command that runs the program)
write_exports() {
  local dir=$1 run=0 line option
  shift
  mkdir -p "$dir"
  for _ in 1 2 3 4 5 6; do printf 'a\000b\200x'; done >"$dir/keys"
  for line in "${export_runs[@]}"; do
    local options=()
    for option in $line; do options+=("${option/#KEYS/$dir/keys}"); done
    "$@" --headless "${options[@]}" --png "$dir/$run.png" --gif "$dir/$run.gif" --y4m "$dir/$run.y4m" \
      --record "$dir/$run.cast" --dump-screen "$dir/$run.bin" || return 1
    run=$((run + 1))
  done
}

# Everything one target does, each step timed: its build, then its digests
# and its unit tests side by side. Marks what succeeded with files ".built",
# ".digests" and ".tests" (".tests" for an ARCH-program's exports).
run_target() {
  local target=$1 runner
  timed "$results/$target.build.log" "$results/$target.build.time" build "$target" || return 0
  touch "$results/$target.built"
  if [[ $target == *-program ]]; then
    local arch=${target%-program}
    timed "$results/$target.run.log" "$results/$target.run.time" \
      write_exports "$results/exports/$arch" "$(runner_of "$arch")" "$out/$target/app/leafshow" && touch "$results/$target.tests"
    return 0
  fi
  runner=$(runner_of "$target")
  (timed "$results/$target.txt" "$results/$target.digests.time" "$runner" "$(digests_of "$target")" "${args[@]}" &&
    touch "$results/$target.digests") &
  (timed "$results/$target.ctest.log" "$results/$target.ctest.time" \
    ctest --test-dir "$out/$target" -j "$per_run" --output-on-failure --timeout 900 && touch "$results/$target.tests") &
  wait
}

seconds() { if [[ -f $1 ]]; then cut -d' ' -f"$2" "$1"; else echo -; fi; }

start=${EPOCHREALTIME/./}
# The native build: its digests and its program, the references.
if [[ ! -f "$native/build.ninja" ]]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j "$jobs" --target frame_digests leafshow >"$results/native.build.log" 2>&1 || {
  cat "$results/native.build.log" >&2
  exit 1
}
"$native/tests/portability/frame_digests" "${args[@]}" >"$results/native.txt"
frames=$(grep -vc '^dump' "$results/native.txt")

failed=0
work=("${targets[@]}")
for target in "${targets[@]}"; do
  if [[ " ${whole_program[*]} " == *" $target "* ]]; then
    if target_libraries "$target"; then work+=("$target-program"); else failed=1; fi
  fi
done
count=${#work[@]}
# Builds share the cores evenly. The unit tests of a slow target (i386's
# x87, emulated in software) outlast the others', so each target's ctest may
# run half as many tests at once as there are cores.
per_build=$(((jobs + count - 1) / count))
per_run=$((jobs / 2 > 2 ? jobs / 2 : 2))

# Every target side by side, each running as soon as it is built, each in
# a process group of its own (job control), so that an interrupted check
# ends everything it started.
set -m
pids=()
stop_targets() { for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done; }
trap 'stop_targets; exit 130' INT
trap 'stop_targets; exit 143' TERM
trap 'stop_targets; exit 129' HUP
for target in "${work[@]}"; do
  run_target "$target" </dev/null &
  pids+=($!)
done
write_exports "$results/exports/native" "$native/app/leafshow" >"$results/native.run.log" 2>&1 || {
  echo "the native program's exports failed:" >&2
  cat "$results/native.run.log" >&2
  failed=1
}
wait
pids=()
set +m
for target in "${work[@]}"; do
  if [[ ! -f "$results/$target.built" ]]; then
    echo "$target: the build failed:" >&2
    tail -n 30 "$results/$target.build.log" >&2
    failed=1
  fi
done

declare -A names=([wasm]="WebAssembly under Node $(node --version)")
for target in "${portable[@]}"; do names[$target]="$target under qemu-user"; done
for target in "${work[@]}"; do
  [[ -f "$results/$target.built" ]] || continue
  if [[ $target == *-program ]]; then
    arch=${target%-program}
    if [[ -f "$results/$target.tests" ]] && diff -r "$results/exports/native" "$results/exports/$arch" >"$results/$arch-exports.diff"; then
      echo "$arch program: its PNG, GIF, YUV4MPEG2, recording and screen files equal to the native program's ($(ls "$results/exports/native" | wc -l) files)"
    else
      echo "$arch program: its files differ from the native program's:" >&2
      # sed reads to the end, where head would stop and fail the pipe (pipefail).
      cat "$results/$target.run.log" "$results/$arch-exports.diff" | sed -n 1,20p >&2
      failed=1
    fi
    continue
  fi
  if [[ -f "$results/$target.digests" ]]; then
    compare "${names[$target]}" "$results/$target.txt" || failed=1
  else
    echo "${names[$target]}: the digest program failed:" >&2
    tail -n 5 "$results/$target.txt" >&2
    failed=1
  fi
  summary=$(grep -E "tests passed|tests failed" "$results/$target.ctest.log" || echo "no test summary")
  echo "  unit tests on $target: $summary"
  if [[ ! -f "$results/$target.tests" ]]; then
    grep -E "\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Failure|\(Failed\)" "$results/$target.ctest.log" | head -n 20 >&2 || true
    failed=1
  fi
done

echo "seconds per target, wall (CPU), all built and run side by side on $jobs cores:"
printf '  %-14s %-14s %-14s %s\n' target build digests "unit tests / exports"
for target in "${work[@]}"; do
  b=$results/$target.build.time
  if [[ $target == *-program ]]; then d=; u=$results/$target.run.time; else d=$results/$target.digests.time; u=$results/$target.ctest.time; fi
  printf '  %-14s %-14s %-14s %s\n' "$target" "$(seconds "$b" 1) ($(seconds "$b" 2))" \
    "${d:+$(seconds "$d" 1) ($(seconds "$d" 2))}" "$(seconds "$u" 1) ($(seconds "$u" 2))"
done
now=${EPOCHREALTIME/./}
echo "portability check: $(((now - start) / 1000000)) s"
exit $failed
