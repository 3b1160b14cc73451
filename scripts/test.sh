#!/usr/bin/env bash
# Builds everything and runs the whole test suite:
#   1. g++ build, warnings as errors, every test;
#   2. the same frames from the WebAssembly build under Node and from the
#      builds for the portable targets of cmake/targets.txt under qemu-user
#      as from the native one, their unit tests, and the files of the whole
#      program built for the table's program targets equal to the native
#      program's (scripts/portability.sh);
#   3. the Debian source package and, from it, the binary packages for each
#      architecture the table packages (scripts/package.sh: dpkg-buildpackage,
#      natively with the unit tests, cross with -Pcross,nocheck), each checked:
#      lintian on its .changes, its contents, and the same PNGs from its
#      program as from the native one, under qemu-user for the foreign ones
#      (scripts/release-check.sh adds a clean chroot, autopkgtest and reprotest);
#   4. g++ build without the window (no SDL2), every test that build has;
#   5. the page: its WebAssembly build, and its tests in headless Chromium, Firefox and WebKitGTK
#      (puppeteer-core from the lock file);
#   6. clang build with AddressSanitizer and UndefinedBehaviorSanitizer, every test;
#   7. the libFuzzer targets, each for a bounded time (FUZZ_SECONDS, default 60).
# First of all, the C++ sources must be as clang-format leaves them (.clang-format),
# and every relative link of the Markdown pages must lead somewhere.
# Installs missing Debian packages (and the npm packages of the lock file) first.
#   scripts/test.sh           all of it, as CI runs it
#   scripts/test.sh --quick   the inner loop: the layout check and step 4 alone
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/targets.sh

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *)
    echo "test.sh: unknown argument '$1' (only --quick)" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
out=${BUILD_ROOT:-build}

step() { printf '\n=== %s\n' "$*"; }

step "the sources as clang-format leaves them"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

step "the pages' links"
scripts/check-doc-links.py

# The window-less build is step 4 of the whole run; on its own it is the quick loop.
nowindow_build_and_tests() {
  step "g++ build without the window, and its tests"
  cmake -S . -B "$out/nowindow" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DLEAFSHOW_WERROR=ON \
    -DLEAFSHOW_WINDOW=OFF -DLEAFSHOW_TESTS=ON -DLEAFSHOW_BENCH=OFF >/dev/null
  cmake --build "$out/nowindow" -j "$jobs"
  ctest --test-dir "$out/nowindow" -j "$jobs" --output-on-failure --timeout 600
}
if [[ $quick -eq 1 ]]; then
  nowindow_build_and_tests
  step "passed (the quick loop; scripts/test.sh runs everything)"
  exit 0
fi

step "g++ build and tests"
cmake -S . -B "$out/gcc" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DLEAFSHOW_WERROR=ON \
  -DLEAFSHOW_TESTS=ON -DLEAFSHOW_BENCH=ON >/dev/null
cmake --build "$out/gcc" -j "$jobs"
ctest --test-dir "$out/gcc" -j "$jobs" --output-on-failure --timeout 600

step "the same frames in WebAssembly and on $(target_archs portable | paste -sd ' ')"
scripts/portability.sh "$out/gcc"

step "Debian source package, packages for $(target_archs package | paste -sd ' '), and their tests"
BUILD_ROOT="$out" JOBS="$jobs" scripts/package.sh
tests/packages/check_packages.sh "$out/packages" "$out/gcc/app/leafshow"

nowindow_build_and_tests

step "the page: WebAssembly build, and tests in a browser"
BUILD_ROOT="$out" scripts/web.sh
npm ci --no-audit --no-fund --loglevel=error
LEAFSHOW_PAGE="$out/web" LEAFSHOW_BINARY="$out/gcc/app/leafshow" node --test tests/web/

step "clang build with ASan and UBSan, and tests"
cmake -S . -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLEAFSHOW_WERROR=ON \
  -DLEAFSHOW_SANITIZE=ON -DLEAFSHOW_TESTS=ON -DLEAFSHOW_BENCH=OFF >/dev/null
cmake --build "$out/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$out/asan" -j "$jobs" --output-on-failure --timeout 900

step "fuzzers (${fuzz_seconds}s each)"
cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLEAFSHOW_WERROR=ON \
  -DLEAFSHOW_FUZZ=ON -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=OFF >/dev/null
cmake --build "$out/fuzz" -j "$jobs"
failed=0
for fuzzer in "$out"/fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  corpus="$out/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$name"
  [[ -d "$seeds" ]] || seeds=""
  echo "--- $name"
  if ! "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/fuzz/" \
       "$corpus" ${seeds:+"$seeds"} 2>"$out/fuzz/$name.log"; then
    tail -n 40 "$out/fuzz/$name.log"
    failed=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$out/fuzz/$name.log" || true
  fi
done
if [[ $failed -ne 0 ]]; then echo "a fuzzer found a fault" >&2; exit 1; fi

step "all passed"
