#!/usr/bin/env bash
# Builds leafshow (installing missing Debian packages first) and plays it in
# this terminal. Arguments go to leafshow, e.g. scripts/play.sh --narrow
# The program is built as build/play/app/leafshow; run that directly to use
# the examples of the README and docs/, or install it (docs/building.md).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --play
# Quiet when the build works; its whole output when it does not.
log=build/play/build.log
mkdir -p build/play
# The screen would stay blank while it builds: say what is happening first.
if [[ ! -x build/play/app/leafshow ]]; then
  echo "play.sh: building leafshow into build/play, the first time: about half a minute on one core of a recent PC, 5 s on eight" >&2
elif [[ $(cmake --build build/play -- -n 2>/dev/null) != *"no work to do"* ]]; then
  echo "play.sh: building what changed since the last build" >&2
fi
if ! { cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=OFF &&
       cmake --build build/play -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "play.sh: the build failed (its output is above and in $log)" >&2
  exit 1
fi
exec build/play/app/leafshow "$@"
