#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, and
# only those that are missing. Uses sudo when not run as root.
#   scripts/install-deps.sh          everything (build, tests, benchmarks, the page)
#   scripts/install-deps.sh --play   just what building and playing need
#   scripts/install-deps.sh --web    just what building the page needs
#   scripts/install-deps.sh --packages [ARCH...]
#                                    just what building and checking the Debian
#                                    packages needs (default: amd64 arm64 armhf i386)
set -euo pipefail

play_packages=(
  g++ cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libsdl2-dev libx11-dev
  console-setup-linux   # the 8x8 VGA font built into the program
)
test_packages=(
  clang libclang-rt-14-dev            # libFuzzer and the sanitizers
  clang-format                        # the sources' layout, checked
  googletest libgtest-dev libbenchmark-dev
  libvterm-dev tmux                   # terminal end-to-end tests
  xterm kitty mlterm stterm           # real terminals under Xvfb, for bench/terminal_pixels.sh
  xvfb xauth libxtst-dev              # the window under a virtual display, what it draws recorded
  openbox xdotool                     # a window manager and its user, for the window's figures
  desktop-file-utils zsh fish         # the desktop entry and shell completions, as installed
  libgif-dev ffmpeg imagemagick       # independent decoders for the exports
  gifsicle                            # what it makes of our GIFs, for the figures
  procps
  emscripten binaryen node-acorn      # the WebAssembly build, run under Node
  qemu-user                           # builds for other machines, run under qemu
  g++-aarch64-linux-gnu g++-i686-linux-gnu g++-arm-linux-gnueabihf
  g++-powerpc64le-linux-gnu g++-s390x-linux-gnu g++-riscv64-linux-gnu
  chromium                            # the page's tests, driven by puppeteer-core
)
web_packages=(
  cmake ninja-build
  emscripten binaryen node-acorn      # the page's WebAssembly (with clang and lld)
  console-setup-linux
)

# The packages' tools; and for each architecture the libraries the program
# links and the headers it includes, a foreign one's installed beside the
# host's (multiarch), with Debian's cross compiler and qemu-user to run it.
package_tools=(dpkg-dev lintian appstream desktop-file-utils libxml2-utils binutils qemu-user zsh fish)
package_libraries=(zlib1g-dev libpng-dev libsdl2-dev libx11-dev)
all_package_archs=(amd64 arm64 armhf i386)
declare -A cross_compilers=([amd64]=g++-x86-64-linux-gnu [arm64]=g++-aarch64-linux-gnu [armhf]=g++-arm-linux-gnueabihf
                            [i386]=g++-i686-linux-gnu)
package_archs=()

case "${1:-}" in
  --play) packages=("${play_packages[@]}") ;;
  --web) packages=("${web_packages[@]}") ;;
  --packages)
    shift
    package_archs=("$@")
    if [[ ${#package_archs[@]} -eq 0 ]]; then package_archs=("${all_package_archs[@]}"); fi
    packages=("${play_packages[@]}" "${package_tools[@]}")
    ;;
  *)
    package_archs=("${all_package_archs[@]}")
    packages=("${play_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${package_tools[@]}")
    ;;
esac
# Node (which emscripten needs too) and npm may come from elsewhere than
# Debian; Debian's are installed only when there are none.
if [[ "${1:-}" != "--play" ]] && ! command -v node >/dev/null; then packages+=(nodejs); fi
if [[ -z "${1:-}" ]] && ! command -v npm >/dev/null; then packages+=(npm); fi

# What dpkg says is taken whole and then matched: grep -q at the end of a
# pipe stops reading at its match, which fails the pipeline (pipefail) when
# the writer has more to write.
foreign_archs=$(dpkg --print-foreign-architectures)
foreign=()
if [[ ${#package_archs[@]} -gt 0 ]]; then
  host_arch=$(dpkg --print-architecture)
  for arch in "${package_archs[@]}"; do
    if [[ ! " ${all_package_archs[*]} " =~ " $arch " ]]; then
      echo "install-deps.sh: no packages for architecture '$arch' (only ${all_package_archs[*]})" >&2
      exit 2
    fi
    if [[ $arch == "$host_arch" ]]; then continue; fi
    if ! grep -qx "$arch" <<<"$foreign_archs"; then foreign+=("$arch"); fi
    packages+=("${cross_compilers[$arch]}")
    for p in "${package_libraries[@]}"; do packages+=("$p:$arch"); done
  done
fi

# scripts/portability.sh fetches s390x's zlib and libpng with apt-get
# download (into the build folder; nothing of s390x is installed), which
# needs dpkg to know the architecture.
if [[ -z "${1:-}" ]] && ! grep -qx s390x <<<"$foreign_archs"; then foreign+=(s390x); fi

missing=()
for p in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) != *"install ok installed"* ]]; then missing+=("$p"); fi
done
if [[ ${#missing[@]} -eq 0 && ${#foreign[@]} -eq 0 ]]; then exit 0; fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
for arch in "${foreign[@]}"; do
  echo "Adding the architecture $arch (for its libraries)" >&2
  "${sudo[@]}" dpkg --add-architecture "$arch"
done
"${sudo[@]}" apt-get update -qq
if [[ ${#missing[@]} -eq 0 ]]; then exit 0; fi
echo "Installing: ${missing[*]}" >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
