#!/usr/bin/env bash
# Builds the Debian packages of leafshow:
#   scripts/package.sh [ARCH...]    (default: every architecture cmake/targets.txt packages)
# Each is $BUILD_ROOT/packages/leafshow_VERSION_ARCH.deb (BUILD_ROOT: build),
# built from its own build of the whole program in $BUILD_ROOT/packages/ARCH/
# with the hardening flags dpkg-buildflags gives; a foreign architecture's
# with Debian's cross compiler against that architecture's libraries
# (packaging/cross-linux.cmake), its build's own programs built for this machine.
# Installs what is missing first (scripts/install-deps.sh --packages).
# A package is put in place only once it is complete, replacing one of the
# same name.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
source scripts/targets.sh

out=${BUILD_ROOT:-build}
jobs=${JOBS:-$(nproc)}
mapfile -t package_archs < <(target_archs package)
archs=("$@")
if [[ ${#archs[@]} -eq 0 ]]; then archs=("${package_archs[@]}"); fi
for arch in "${archs[@]}"; do
  if [[ " ${package_archs[*]} " != *" $arch "* ]]; then
    echo "package.sh: no package for architecture '$arch' (only ${package_archs[*]})" >&2
    exit 2
  fi
done

scripts/install-deps.sh --packages "${archs[@]}"

# One version everywhere: the build's, the changelog's newest entry and the
# newest release AppStream lists.
version=$(sed -n 's/^project(leafshow VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -SVersion)
metainfo=desktop/io.github.leafshow.leafshow.metainfo.xml
# The first release listed is the newest; sed stops there (a pipe into head
# would fail at random under pipefail once sed had more to write).
metainfo_version=$(sed -n '/<release version="/{s/.*<release version="\([^"]*\)".*/\1/p;q}' "$metainfo")
if [[ -z $version || $changelog_version != "$version" || $metainfo_version != "$version" ]]; then
  echo "package.sh: the version is ${version:-missing} in CMakeLists.txt but $changelog_version in" \
    "packaging/changelog and $metainfo_version in $metainfo: give the release an entry in both" >&2
  exit 1
fi
# Every file's time is the release's, so that a package depends only on what it is built from.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
export SOURCE_DATE_EPOCH

host_arch=$(dpkg --print-architecture)
mkdir -p "$out/packages"
packages_dir=$(cd "$out/packages" && pwd)
# Two runs at once would build in the same folders: the second waits.
exec 9>"$packages_dir/.lock"
if ! flock -n 9; then
  echo "package.sh: another run is building in $packages_dir; waiting for it" >&2
  flock 9
fi
# A package cut short (a failure, Ctrl+C) leaves nothing behind.
trap 'rm -f "$packages_dir"/.leafshow_*.deb.partial' EXIT

# Seconds since start (from EPOCHREALTIME), to a tenth.
since() { local now=${EPOCHREALTIME/./}; local us=$((now - $1)); printf '%d.%d' $((us / 1000000)) $((us % 1000000 / 100000)); }

# Runs a step quietly, its output kept in LOG and shown when it fails.
quietly() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "package.sh: failed: $* (whole output in $log)" >&2
    return 1
  fi
}

# Builds the package of one architecture.
build_package() {
  local arch=$1
  local work=$packages_dir/$arch
  local build=$work/build
  local stage=$work/debian/leafshow
  local gnu_type
  gnu_type=$(target_field "$arch" triple)
  mkdir -p "$work"

  # The flags Debian builds its packages with, all hardening on (bindnow
  # too), and 64-bit file offsets on 32-bit machines: a video of the whole
  # show is over 2 GiB.
  local options="hardening=+all future=+lfs"
  local cppflags cxxflags ldflags
  cppflags=$(DEB_BUILD_MAINT_OPTIONS=$options DEB_HOST_ARCH=$arch dpkg-buildflags --get CPPFLAGS)
  cxxflags=$(DEB_BUILD_MAINT_OPTIONS=$options DEB_HOST_ARCH=$arch dpkg-buildflags --get CXXFLAGS)
  ldflags=$(DEB_BUILD_MAINT_OPTIONS=$options DEB_HOST_ARCH=$arch dpkg-buildflags --get LDFLAGS)
  # dpkg-buildflags maps the sources' folder away; the build folder (the
  # embedded font's source is made there) goes the same way, so where the
  # package is built leaves no trace in the program. The flags are words of
  # a shell command line: as dpkg-buildflags does, a folder whose name would
  # not be one plain word is not mapped (the program is then the same but
  # for its build ID).
  if [[ $build =~ ^[A-Za-z0-9_./+-]+$ ]]; then cxxflags+=" -ffile-prefix-map=$build=."; fi
  local configure=(cmake -S "$root_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr
    "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" -DCMAKE_SKIP_INSTALL_RPATH=ON
    -DLEAFSHOW_PORTABLE_ONLY=OFF -DLEAFSHOW_TESTS=OFF -DLEAFSHOW_BENCH=OFF -DLEAFSHOW_FUZZ=OFF -DLEAFSHOW_SANITIZE=OFF)
  if [[ $arch != "$host_arch" ]]; then
    configure+=("-DCMAKE_TOOLCHAIN_FILE=$root_dir/packaging/cross-linux.cmake" "-DLEAFSHOW_TARGET=$gnu_type")
  fi
  local start=${EPOCHREALTIME/./}
  quietly "$work/configure.log" "${configure[@]}"
  quietly "$work/build.log" cmake --build "$build" -j "$jobs"
  local build_seconds
  build_seconds=$(since "$start")

  start=${EPOCHREALTIME/./}
  rm -rf "$work/debian"
  mkdir -p "$stage"
  quietly "$work/install.log" env DESTDIR="$stage" cmake --install "$build"
  # Debian's zsh looks for the completions of packages in vendor-completions
  # (site-functions is the local administrator's, under /usr/local).
  mkdir -p "$stage/usr/share/zsh/vendor-completions"
  mv "$stage/usr/share/zsh/site-functions/_leafshow" "$stage/usr/share/zsh/vendor-completions/_leafshow"
  rmdir "$stage/usr/share/zsh/site-functions"
  local strip=$gnu_type-strip
  command -v "$strip" >/dev/null || strip=strip
  "$strip" --remove-section=.comment --remove-section=.note "$stage/usr/bin/leafshow"
  gzip -9n "$stage/usr/share/man/man6/leafshow.6" "$stage/usr/share/doc/leafshow/options.md"
  install -D -m 0644 packaging/copyright "$stage/usr/share/doc/leafshow/copyright"
  gzip -9n <packaging/changelog >"$stage/usr/share/doc/leafshow/changelog.gz"
  find "$stage" -type d -exec chmod 0755 {} +
  find "$stage" -type f -exec chmod 0644 {} +
  chmod 0755 "$stage/usr/bin/leafshow"

  # The control file as Debian's tools make it: Depends from the libraries
  # the program links (what it loads at run time, SDL and Xlib, is in
  # Recommends), Installed-Size from what is staged.
  mkdir -p "$stage/DEBIAN"
  cp packaging/control "$work/debian/control"
  cp packaging/changelog "$work/debian/changelog"
  (
    cd "$work"
    export DEB_HOST_ARCH=$arch
    dpkg-shlibdeps -Tdebian/leafshow.substvars debian/leafshow/usr/bin/leafshow
    dpkg-gencontrol -pleafshow -Tdebian/leafshow.substvars -fdebian/files -Pdebian/leafshow
  ) >"$work/control.log" 2>&1 || {
    cat "$work/control.log" >&2
    return 1
  }
  # What they warn of (a needless dependency, a library not found) is worth seeing.
  grep -i warning "$work/control.log" >&2 || true
  (cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
  chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
  find "$stage" -newermt "@$SOURCE_DATE_EPOCH" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

  local deb=$packages_dir/leafshow_${version}_$arch.deb
  local partial=$packages_dir/.leafshow_${version}_$arch.deb.partial
  rm -f "$partial"
  quietly "$work/deb.log" dpkg-deb --root-owner-group -Zxz --build "$stage" "$partial"
  mv -f "$partial" "$deb"
  printf '%s: %s (%s bytes); build %s s, package %s s\n' "$arch" "${deb#"$root_dir"/}" "$(stat -c %s "$deb")" \
    "$build_seconds" "$(since "$start")"
}

for arch in "${archs[@]}"; do
  build_package "$arch"
done
