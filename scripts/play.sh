#!/usr/bin/env bash
# Builds leafshow (installing missing Debian packages first) and plays it in
# this terminal. Arguments go to leafshow, e.g. scripts/play.sh --narrow
# The program is built as build/play/app/leafshow; run that directly to use
# the README's examples, or install it (see "Building by hand").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --play
# Quiet when the build works; its whole output when it does not.
log=build/play/build.log
mkdir -p build/play
if ! { cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=OFF &&
       cmake --build build/play -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "play.sh: the build failed (its output is above and in $log)" >&2
  exit 1
fi
exec build/play/app/leafshow "$@"
