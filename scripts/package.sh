#!/usr/bin/env bash
# Builds the Debian source package and the binary packages of leafshow with
# Debian's own tools, as a maintainer would:
#   scripts/package.sh [ARCH...]    (default: every architecture cmake/targets.txt packages)
#   scripts/package.sh --source     (the source package alone)
# The source package (dpkg-buildpackage -S) is made from the files git would
# commit; each architecture's packages are then built from it with
# dpkg-buildpackage -b, a foreign one's with --host-arch ARCH -Pcross,nocheck
# (Debian's cross compiler, that architecture's libraries beside this
# machine's), side by side. Everything lands in $BUILD_ROOT/packages/
# (BUILD_ROOT: build): leafshow_VERSION.dsc and .tar.xz, and per
# architecture leafshow_VERSION_ARCH.deb, its -dbgsym package, .buildinfo and
# .changes; the builds' logs and folders in $BUILD_ROOT/packages/work/.
# Installs what is missing first (scripts/install-deps.sh --packages ARCH...).
# The native build runs the unit tests (dh_auto_test) unless
# DEB_BUILD_OPTIONS says nocheck. Files are put in place only once every
# build has succeeded, replacing those of the same name.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/targets.sh
source scripts/steps.sh

out=${BUILD_ROOT:-build}
mapfile -t package_archs < <(target_archs package)
archs=("$@")
if [[ ${#archs[@]} -eq 0 ]]; then archs=("${package_archs[@]}"); fi
if [[ ${archs[*]} == --source ]]; then archs=(); fi
for arch in "${archs[@]}"; do
  if [[ " ${package_archs[*]} " != *" $arch "* ]]; then
    echo "package.sh: no package for architecture '$arch' (only ${package_archs[*]}, or --source)" >&2
    exit 2
  fi
done

if [[ ${#archs[@]} -gt 0 ]]; then
  scripts/install-deps.sh --packages "${archs[@]}"
else
  scripts/install-deps.sh --release
fi

# One version everywhere: the build's, the changelog's newest entry and the
# newest release AppStream lists.
version=$(sed -n 's/^project(leafshow VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -SVersion)
metainfo=desktop/io.github.leafshow.leafshow.metainfo.xml
# The first release listed is the newest; sed stops there (a pipe into head
# would fail at random under pipefail once sed had more to write).
metainfo_version=$(sed -n '/<release version="/{s/.*<release version="\([^"]*\)".*/\1/p;q}' "$metainfo")
if [[ -z $version || $changelog_version != "$version" || $metainfo_version != "$version" ]]; then
  echo "package.sh: the version is ${version:-missing} in CMakeLists.txt but $changelog_version in" \
    "debian/changelog and $metainfo_version in $metainfo: give the release an entry in both" >&2
  exit 1
fi

host_arch=$(dpkg --print-architecture)
# Two runs at once would build in the same folders: the second waits.
hold_folder "$out/packages"
packages_dir=$(cd "$out/packages" && pwd)
work=$packages_dir/work
rm -rf "$work"
mkdir -p "$work/source"

# The source package, from what git would commit (tracked files as they are
# now, and new ones it does not ignore), so nothing of a build or of npm
# goes in.
start=${EPOCHREALTIME/./}
tree=$work/source/leafshow-$version
mkdir -p "$tree"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' path; do
  [[ -e $path || -L $path ]] && printf '%s\0' "$path"
done | tar --null -T - -cf - | tar -xf - -C "$tree"
# Only the binary builds need the Build-Depends.
(cd "$tree" && quietly "$work/source.log" dpkg-buildpackage -S -us -uc -d)
dsc=$work/source/leafshow_$version.dsc
echo "source: leafshow_$version.dsc, .tar.xz ($(stat -c %s "$work/source/leafshow_$version.tar.xz") bytes) in $(since "$start") s"

# One architecture's binary packages, from the source package.
build_arch() {
  local arch=$1
  local folder=$work/$arch
  local start=${EPOCHREALTIME/./}
  mkdir -p "$folder"
  quietly "$folder/extract.log" dpkg-source -x "$dsc" "$folder/leafshow-$version"
  local build=(dpkg-buildpackage -us -uc -b) jobs=$native_jobs
  if [[ $arch != "$host_arch" ]]; then
    # shellcheck disable=SC2054 # one option naming two profiles
    build=(dpkg-buildpackage -us -uc -B --host-arch "$arch" -Pcross,nocheck)
    jobs=$foreign_jobs
  fi
  (cd "$folder/leafshow-$version" &&
    quietly "$folder/build.log" env DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" "${build[@]}")
  # What dpkg-shlibdeps warns of (a needless dependency, a library not found) is worth seeing.
  grep -E '^dpkg-shlibdeps: warning' "$folder/build.log" >&2 || true
  echo "$arch: leafshow_${version}_$arch.deb ($(stat -c %s "$folder/leafshow_${version}_$arch.deb") bytes) in $(since "$start") s"
}

if [[ ${#archs[@]} -eq 0 ]]; then
  mv -f "$work"/source/leafshow_"$version"{.dsc,.tar.xz,_source.buildinfo,_source.changes} "$packages_dir/"
  echo "package.sh: the source package is in ${packages_dir#"$PWD"/}/leafshow_$version.dsc"
  exit 0
fi

# Side by side, the cores shared among them: the native build, which builds
# and runs the unit tests too, has twice the work of a cross build.
all_jobs=${JOBS:-$(nproc)}
foreign_count=0
for arch in "${archs[@]}"; do [[ $arch == "$host_arch" ]] || foreign_count=$((foreign_count + 1)); done
native_weight=0
[[ " ${archs[*]} " == *" $host_arch "* ]] && native_weight=2
share=$(((all_jobs + native_weight + foreign_count - 1) / (native_weight + foreign_count)))
native_jobs=$((share * 2))
foreign_jobs=$share
pids=()
for arch in "${archs[@]}"; do
  build_arch "$arch" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if [[ $failed -ne 0 ]]; then
  echo "package.sh: a build failed; nothing was put in $packages_dir" >&2
  exit 1
fi

# Everything in place, together.
for file in "$work"/source/leafshow_"$version"{.dsc,.tar.xz,_source.buildinfo,_source.changes}; do
  mv -f "$file" "$packages_dir/"
done
for arch in "${archs[@]}"; do
  for file in "$work/$arch"/*.{deb,buildinfo,changes}; do mv -f "$file" "$packages_dir/"; done
done
where=${packages_dir#"$PWD"/}
echo "package.sh: the packages are in $where/ (to install one: sudo apt install ./$where/leafshow_${version}_${archs[0]}.deb)"
