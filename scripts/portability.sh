#!/usr/bin/env bash
# Proves that the WebAssembly build (under Node) and the aarch64 build (under
# qemu-user) show the same frames as the native build, byte for byte: every
# frame from 1 to 20,000, and the frames around each point where a counter
# stops growing, as digests of display memory, plus whole dumps of some. The
# unit tests of core, content, engine and render run on both targets too
# (GoogleTest built for each from Debian's googletest sources).
#   scripts/portability.sh [NATIVE_BUILD]   (default build/gcc; configured if missing)
# Builds go to $BUILD_ROOT/wasm and $BUILD_ROOT/aarch64 (BUILD_ROOT: build).
set -euo pipefail
cd "$(dirname "$0")/.."

out=${BUILD_ROOT:-build}
native=${1:-$out/gcc}
jobs=$(nproc)
# emscripten's optimizer runs on the system node, which finds Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Frames where a counter first reaches a power of two (its step halves) or
# stops: wavePhase at 81,864 ... 18,073,720, swayPhase at 136,418 ... 16,832,417,
# frameCount at 16,777,216; 8707 is the scroller's last move.
ranges=(1 20000  81860 81870  136415 136422  273933 273940  328585 328592  544533 544540  1103774 1103781
        1296501 1296508  5490805 5490812  16777206 16777226  16832407 16832427  18073710 18073730)
dumps=(1 8707 20000 16777216 16832417 18073720 18073730)
args=()
for ((i = 0; i < ${#ranges[@]}; i += 2)); do args+=(--from "${ranges[i]}" --to "${ranges[i + 1]}"); done
for frame in "${dumps[@]}"; do args+=(--dump "$frame"); done

if [[ ! -f "$native/build.ninja" ]]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j "$jobs" --target frame_digests >/dev/null
if [[ ! -f "$out/wasm/build.ninja" ]]; then
  emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_WERROR=ON >/dev/null
fi
cmake --build "$out/wasm" -j "$jobs" >/dev/null
if [[ ! -f "$out/aarch64/build.ninja" ]]; then
  cmake -S . -B "$out/aarch64" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake >/dev/null
fi
cmake --build "$out/aarch64" -j "$jobs" >/dev/null 2>&1 || cmake --build "$out/aarch64" -j "$jobs"

results=$out/portability
mkdir -p "$results"
"$native/tests/portability/frame_digests" "${args[@]}" >"$results/native.txt"
frames=$(grep -vc '^dump' "$results/native.txt")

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

# Seconds since start (from EPOCHREALTIME), to a tenth.
since() { local now=${EPOCHREALTIME/./}; local us=$((now - $1)); printf '%d.%d' $((us / 1000000)) $((us % 1000000 / 100000)); }

failed=0
start=${EPOCHREALTIME/./}
node "$out/wasm/tests/portability/frame_digests.js" "${args[@]}" >"$results/wasm.txt"
wasm_seconds=$(since "$start")
compare "WebAssembly under Node $(node --version)" "$results/wasm.txt" || failed=1
start=${EPOCHREALTIME/./}
qemu-aarch64 "$out/aarch64/tests/portability/frame_digests" "${args[@]}" >"$results/aarch64.txt"
qemu_seconds=$(since "$start")
compare "aarch64 under qemu-user" "$results/aarch64.txt" || failed=1
echo "runs: WebAssembly $wasm_seconds s, aarch64 $qemu_seconds s"

for target in wasm aarch64; do
  if [[ -f "$out/$target/CTestTestfile.cmake" ]]; then
    echo "unit tests on $target:"
    ctest --test-dir "$out/$target" -j "$jobs" --output-on-failure --timeout 900 | grep -E "tests passed|tests failed|Failed|\*\*\*" || failed=1
  fi
done
exit $failed
