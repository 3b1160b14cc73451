#!/usr/bin/env bash
# Builds leafshow (installing missing Debian packages first) and plays it in
# this terminal. Arguments go to leafshow, e.g. scripts/play.sh --narrow
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --play
cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=OFF >/dev/null
cmake --build build/play -j "$(nproc)" >/dev/null
exec build/play/app/leafshow "$@"
