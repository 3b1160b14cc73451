#!/usr/bin/env bash
# Builds the page: the show computed by the engine compiled to WebAssembly,
# static files only, into build/web/ (index.html and what it loads), to put
# on any static web host or open from disk. Installs emscripten first when
# it is missing (with sudo when not run as root).
#   scripts/web.sh                  build
#   scripts/web.sh --serve [PORT]   build, then serve it on 127.0.0.1 (Ctrl+C stops)
# BUILD_ROOT (default build) moves the build trees; JOBS (default: every
# core) limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=0
port=8000
if [[ "${1:-}" == "--serve" ]]; then
  serve=1
  port=${2:-8000}
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/web.sh [--serve [PORT]]" >&2
  exit 2
fi

scripts/install-deps.sh --web
out=${BUILD_ROOT:-build}
# emcc's optimizer is run by the system's node, which finds Debian's acorn
# only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The WebAssembly build tree is shared with scripts/portability.sh, which
# builds the rest of it; here only the page is built.
mkdir -p "$out/wasm"
if [[ ! -f "$out/wasm/build.ninja" ]] && ! emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     >"$out/wasm/configure.log" 2>&1; then
  cat "$out/wasm/configure.log" >&2
  exit 1
fi
cmake --build "$out/wasm" -j "${JOBS:-$(nproc)}" --target leafshow_page leafshow_page_files

# The finished page replaces the old one whole, so a server never shows a
# page half of one build and half of another, and no stale file stays.
rm -rf "$out/web.new" "$out/web.old"
mkdir "$out/web.new"
cp -R "$out/wasm/page/." "$out/web.new/"
if [[ -d "$out/web" ]]; then mv "$out/web" "$out/web.old"; fi
mv "$out/web.new" "$out/web"
rm -rf "$out/web.old"
echo "The page: $out/web/index.html ($(du -cb "$out"/web/* | tail -n 1 | cut -f 1) bytes)"

if [[ $serve -eq 1 ]]; then exec node tests/web/page_server.mjs "$out/web" "$port"; fi
