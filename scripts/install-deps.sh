#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, and
# only those that are missing. Uses sudo when not run as root (and says to
# run it as root where there is no sudo).
#   scripts/install-deps.sh          everything (build, tests, benchmarks, the page)
#   scripts/install-deps.sh --play   just what building and playing need
#   scripts/install-deps.sh --web    just what building the page needs
#   scripts/install-deps.sh --packages [ARCH...]
#                                    just what building and checking the Debian
#                                    packages needs (default: every architecture
#                                    the table of targets, cmake/targets.txt, packages):
#                                    the tools, and debian/control's Build-Depends
#                                    for each (apt-get build-dep)
#   scripts/install-deps.sh --release
#                                    what scripts/release-check.sh needs besides:
#                                    a chroot's maker, autopkgtest, reprotest
set -euo pipefail
source "$(dirname "$0")/targets.sh"
root_dir=$(cd "$(dirname "$0")/.." && pwd)
mapfile -t portable_archs < <(target_archs portable)
mapfile -t all_package_archs < <(target_archs package)
mapfile -t whole_program_archs < <(target_archs program)
# Debian's cross compiler for an architecture: g++-TRIPLE, its '_' as '-'.
cross_compiler() { local triple; triple=$(target_field "$1" triple) && echo "g++-${triple//_/-}"; }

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
  python3                             # the pages' links checked; the Debian package's terminal test, run on the build too
  emscripten binaryen node-acorn      # the WebAssembly build, run under Node
  qemu-user                           # builds for other machines, run under qemu
  chromium                            # the page's tests, driven by puppeteer-core
  firefox-esr                         # ... and in Firefox, over WebDriver BiDi
  webkit2gtk-driver                   # ... and in WebKitGTK (WebKitWebDriver, MiniBrowser)
)
for arch in "${portable_archs[@]}"; do test_packages+=("$(cross_compiler "$arch")"); done
web_packages=(
  cmake ninja-build
  emscripten binaryen node-acorn      # the page's WebAssembly (with clang and lld)
  console-setup-linux
)

# The packages' tools and what their checks use; for each architecture,
# debian/control's Build-Depends (a foreign one's libraries installed beside
# the host's, multiarch), with Debian's cross compiler (crossbuild-essential)
# and qemu-user to run what it builds.
package_tools=(dpkg-dev debhelper lintian appstream desktop-file-utils libxml2-utils binutils qemu-user zsh fish)
# The release's check: Debian 12 chroots, autopkgtest in one, and two
# builds compared by reprotest in another (which installs what its
# variations need there itself; diffoscope here shows what differs).
release_tools=(mmdebstrap autopkgtest reprotest diffoscope-minimal)
package_archs=()

case "${1:-}" in
  --play) packages=("${play_packages[@]}") ;;
  --web) packages=("${web_packages[@]}") ;;
  --release) packages=("${package_tools[@]}" "${release_tools[@]}") ;;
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
    # What a cross build takes for granted, as build-essential for a native one.
    packages+=("crossbuild-essential-$arch")
  done
fi

# scripts/portability.sh fetches zlib and libpng of the architectures whose
# whole program it builds with apt-get download (into the build folder;
# nothing of theirs is installed), which needs dpkg to know them.
if [[ -z "${1:-}" ]]; then
  for arch in "${whole_program_archs[@]}"; do
    if ! grep -qx "$arch" <<<"$foreign_archs"; then foreign+=("$arch"); fi
  done
fi

missing=()
for p in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) != *"install ok installed"* ]]; then missing+=("$p"); fi
done
# The Build-Depends each architecture's package lacks (a foreign one's as
# its cross build takes them), as dpkg-checkbuilddeps finds them.
build_dep_options() {
  if [[ $1 == "$(dpkg --print-architecture)" ]]; then return; fi
  echo "-a $1 -P cross,nocheck"
}
unmet_archs=()
for arch in "${package_archs[@]}"; do
  # shellcheck disable=SC2046
  if [[ " ${foreign[*]} " == *" $arch "* ]] || ! command -v dpkg-checkbuilddeps >/dev/null ||
     ! dpkg-checkbuilddeps $(build_dep_options "$arch") "$root_dir/debian/control" 2>/dev/null; then
    unmet_archs+=("$arch")
  fi
done
if [[ ${#missing[@]} -eq 0 && ${#foreign[@]} -eq 0 && ${#unmet_archs[@]} -eq 0 ]]; then exit 0; fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  # Debian leaves sudo out when root has a password of its own.
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: needs root to install ${missing[*]:-}${foreign[*]:+ (and to add the architectures ${foreign[*]})}," \
      "and there is no sudo: run it as root (su -c '$0 $*')" >&2
    exit 1
  fi
  sudo=(sudo)
fi
for arch in "${foreign[@]}"; do
  echo "Adding the architecture $arch (for its libraries)" >&2
  "${sudo[@]}" dpkg --add-architecture "$arch"
done
"${sudo[@]}" apt-get update -qq
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
for arch in "${unmet_archs[@]}"; do
  echo "Installing the Build-Depends of debian/control for $arch" >&2
  # shellcheck disable=SC2046
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends \
    $(build_dep_options "$arch") "$root_dir/" >&2
done
