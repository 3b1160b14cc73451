#!/usr/bin/env bash
# Measures the figures bench/README.md quotes for the engine, the terminal,
# the exports, the window and the page:
#   - one frame with cached sway sines against one with a sine per cell;
#   - start-up to the first frame, in process and as a whole program run;
#   - the whole numeric life of the counters: --headless --to 20000000, every
#     frame computed (keys read each frame), and a far frame skipped to;
#   - a frame, a skipped frame and the start-up natively and in WebAssembly
#     under Node (bench/frame_timing.cpp, built both ways);
#   - the picture exports and the window (bench/exports.sh, bench/window_cpu.sh);
#   - the terminal on a pty, at full speed and at the end of a slow link
#     (bench/terminal_bench.cpp; over ssh: bench/terminal_ssh.sh);
#   - the show drawn with pixels and as text in real terminals under Xvfb
#     (bench/terminal_pixels.sh);
#   - the page in headless Chromium (bench/web_page.mjs).
# Builds a Release tree first, and the WebAssembly and page builds as
# scripts/web.sh does. Usage: bench/run_benchmarks.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/bench}
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=ON >/dev/null
cmake --build "$out" -j "$(nproc)" >/dev/null

echo "== engine benchmarks"
"$out/bench/engine_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(Benchmark|BM_.*_median)'

# Milliseconds a command takes.
millis() { local start end; start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N); echo $(((end - start) / 1000000)); }

echo "== leafshow --headless --to 1 (process start to exit), best of 20"
best=999999
for _ in $(seq 20); do t=$(millis "$out/app/leafshow" --headless --to 1); ((t < best)) && best=$t; done
echo "${best} ms"

echo "== leafshow --headless --from 20000000 --to 20000000 (seek)"
echo "$(millis "$out/app/leafshow" --headless --from 20000000 --to 20000000) ms"

echo "== leafshow --headless --from 2147483647 --to 2147483647 (the longest seek)"
echo "$(millis "$out/app/leafshow" --headless --from 2147483647 --to 2147483647) ms"

echo "== leafshow --headless --to 20000000 --keys /dev/zero (every frame computed; takes under a minute)"
echo "$(millis taskset -c "$(($(nproc) - 1))" "$out/app/leafshow" --headless --to 20000000 --keys /dev/zero) ms"

echo "== leafshow --headless --to 123456789 --png (frames nobody sees skipped)"
echo "$(millis "$out/app/leafshow" --headless --to 123456789 --png /dev/null) ms"

echo "== frame timing, native and in WebAssembly under Node"
"$out/bench/frame_timing"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
wasm=${BUILD_ROOT:-build}/wasm
[[ -f "$wasm/build.ninja" ]] || emcmake cmake -S . -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$wasm" -j "$(nproc)" --target frame_timing >/dev/null
node "$wasm/bench/frame_timing.js"

echo "== the terminal on a pty: bytes, pacing, and at 20 KB/s and 2 KB/s"
"$out/bench/terminal_bench" --seconds 30
"$out/bench/terminal_bench" --link 20000
"$out/bench/terminal_bench" --link 2000

echo "== the show in real terminals under Xvfb: pixels and text, bytes and CPU, every way out"
# The screenshots are matched by a test program: a build with the tests.
cmake -S . -B "$out-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_TESTS=ON -DLEAFSHOW_BENCH=OFF >/dev/null
cmake --build "$out-tests" -j "$(nproc)" --target leafshow screenshot_match >/dev/null
bench/terminal_pixels.sh "$out-tests"

echo "== picture exports"
bench/exports.sh "$out"

echo "== the window, playing under Xvfb"
bench/window_cpu.sh "$out"

echo "== the page in headless Chromium"
scripts/web.sh >/dev/null
npm ci --no-audit --no-fund --loglevel=error
node bench/web_page.mjs "${BUILD_ROOT:-build}/web"
