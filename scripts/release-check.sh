#!/usr/bin/env bash
# What a release must pass beside the test command, as Debian would build
# and test it, on nothing of this machine's but its kernel and apt's settings:
#   1. the source package (scripts/package.sh --source);
#   2. built, source and binaries, in a Debian 12 chroot made by mmdebstrap
#      (--variant=apt, Debian's packages reached through apt's settings here)
#      holding only build-essential and the Build-Depends, as an unprivileged
#      user, the unit tests run; lintian on its .changes (pedantic,
#      experimental and informational tags shown): no error or warning; and
#      cross-built likewise for each foreign architecture cmake/targets.txt
#      packages (crossbuild-essential-ARCH, -Pcross,nocheck);
#   3. autopkgtest on that package (debian/tests) in a fresh chroot of its
#      own, autopkgtest's chroot runner installing what the tests need there;
#   4. two builds by reprotest, in another fresh chroot, under its variations
#      (build path, time, umask, locales, file order, time zone, CPUs (the
#      control build on RELEASE_MIN_CPUS, default 4), kernel, environment,
#      home, exec path and ASLR): the .debs the same. Left out: the user and
#      group (it needs sudo set up for a second user) and the host and domain
#      name (a chroot may not make the user namespace it takes, and reprotest's
#      other way, sudo -h, Debian 12's sudo refuses).
# Nothing is installed on this machine but the tools (scripts/install-deps.sh
# --release). The chroots, the logs and what was built are in
# $BUILD_ROOT/release/ (BUILD_ROOT: build); the chroots are removed at the end.
# Needs root (the chroots) and a network to Debian's archive.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
source scripts/targets.sh

out=${BUILD_ROOT:-build}
suite=bookworm
min_cpus=${RELEASE_MIN_CPUS:-4}
jobs=${JOBS:-8}
if [[ $(id -u) -ne 0 ]]; then
  echo "release-check.sh: the chroots need root: run it as root (sudo)" >&2
  exit 2
fi

scripts/install-deps.sh --release
BUILD_ROOT="$out" scripts/package.sh --source
version=$(dpkg-parsechangelog -SVersion)
host_arch=$(dpkg --print-architecture)
packages_dir=$(cd "$out/packages" && pwd)

hold_folder "$out/release"
work=$(cd "$out/release" && pwd)

# A chroot is removed only when nothing is mounted in it: the mounts the
# tests need are made in a mount namespace of their own (run_in_chroot),
# which takes them along when it ends, however it ends.
remove_chroot() {
  local dir=$1
  [[ -e $dir ]] || return 0
  if findmnt -rn -o TARGET | grep -qF "$dir"; then
    echo "release-check.sh: something is still mounted in $dir; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
}
cleanup() { remove_chroot "$work/testbed" || true; remove_chroot "$work/reprotest-bed" || true; }
trap cleanup EXIT
cleanup
rm -rf "$work"/built* "$work/autopkgtest" "$work/reprotest" "$work"/*.log "$work/base.tar"
mkdir -p "$work/source"
cp "$packages_dir/leafshow_$version.dsc" "$packages_dir/leafshow_$version.tar.xz" "$work/source/"

# Runs COMMAND... with /proc, /dev and /sys of this machine mounted in the
# chroot DIR, in a mount namespace that ends with it.
run_in_chroot() {
  local dir=$1
  shift
  unshare --mount --propagation private -- sh -ec '
    dir=$1; shift
    mount -t proc proc "$dir/proc"
    mount --rbind /dev "$dir/dev"
    mount --rbind /sys "$dir/sys"
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    exec "$@"' sh "$dir" "$@"
}

# 2. Builds the package for ARCH in a chroot that lives only for it, into
# OUT: build-essential (for a foreign ARCH crossbuild-essential-ARCH, ARCH's
# packages beside this machine's), then the Build-Depends as apt finds them
# for the .dsc, then the build as nobody: source and binaries natively,
# binaries with -Pcross,nocheck for another ARCH. The build makes its source
# package anew beside the tree, so the one given is kept apart.
build_in_chroot() {
  local arch=$1 out=$2 jobs=$3
  local essential=build-essential archs=$host_arch deps="" build="-us -uc"
  if [[ $arch != "$host_arch" ]]; then
    essential+=,crossbuild-essential-$arch archs+=,$arch
    deps="-a $arch -P cross,nocheck" build="-us -uc -B --host-arch $arch -Pcross,nocheck"
  fi
  local as_nobody="cd /build && dpkg-source -x given/leafshow_$version.dsc leafshow-$version && cd leafshow-$version && dpkg-buildpackage $build"
  mmdebstrap --variant=apt --include="$essential" --architectures="$archs" \
    --customize-hook='mkdir -p "$1/build/given"' \
    --customize-hook="copy-in $work/source/leafshow_$version.dsc $work/source/leafshow_$version.tar.xz /build/given" \
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends $deps /build/given/leafshow_$version.dsc" \
    --customize-hook='chroot "$1" dpkg-query -W -f="\${Package}:\${Architecture} \${Version}\n" >"$1/build/installed.txt"' \
    --customize-hook='chroot "$1" chown -R 65534:65534 /build' \
    --customize-hook="chroot \"\$1\" setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/build DEB_BUILD_OPTIONS=parallel=$jobs sh -c '$as_nobody'" \
    --customize-hook="sync-out /build $out" \
    "$suite" /dev/null
}
start=${EPOCHREALTIME/./}
quietly "$work/build.log" build_in_chroot "$host_arch" "$work/built" "$jobs"
deb=$work/built/leafshow_${version}_$host_arch.deb
tests=$(grep -E '^[0-9]+% tests passed' "$work/build.log" || echo "no unit tests run")
echo "built in a clean $suite chroot: $(stat -c %s "$deb") bytes, $(wc -l <"$work/built/installed.txt") packages there; $tests; $(since "$start") s"
if ! lintian --pedantic --display-experimental --display-info --fail-on error,warning \
  "$work/built/leafshow_${version}_$host_arch.changes" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  echo "release-check.sh: lintian found errors or warnings" >&2
  exit 1
fi
echo "lintian on its .changes (source and binaries): $(grep -cE '^[A-Z]: ' "$work/lintian.log" || true) tags, none an error or a warning"

# The cross builds likewise, side by side: their Build-Depends are complete
# too, and each package is the one scripts/package.sh made here (when it has).
start=${EPOCHREALTIME/./}
mapfile -t foreign < <(target_archs package | grep -vx "$host_arch")
pids=()
for arch in "${foreign[@]}"; do
  quietly "$work/build-$arch.log" build_in_chroot "$arch" "$work/built-$arch" $(((jobs + 2) / 3)) &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if [[ $failed -ne 0 ]]; then
  echo "release-check.sh: a cross build failed in its chroot" >&2
  exit 1
fi
for arch in "${foreign[@]}"; do
  cross=$work/built-$arch/leafshow_${version}_$arch.deb
  same=""
  if [[ -f $packages_dir/leafshow_${version}_$arch.deb ]]; then
    if cmp -s "$cross" "$packages_dir/leafshow_${version}_$arch.deb"; then same=", the same as package.sh's"; else same=", not package.sh's"; fi
  fi
  echo "cross-built for $arch in a clean chroot: $(stat -c %s "$cross") bytes$same"
done
echo "the cross builds: $(since "$start") s"

# 3. autopkgtest, in a chroot of the plain system: the tests' own
# dependencies are installed there, from the archive.
start=${EPOCHREALTIME/./}
quietly "$work/base.log" mmdebstrap --variant=apt "$suite" "$work/base.tar"
mkdir "$work/testbed"
tar -xf "$work/base.tar" -C "$work/testbed"
quietly "$work/autopkgtest.log" run_in_chroot "$work/testbed" autopkgtest -U --output-dir "$work/autopkgtest" \
  "$deb" "$work/built/leafshow_$version.dsc" -- chroot "$work/testbed"
remove_chroot "$work/testbed"
echo "autopkgtest: $(awk '{ print $1 " " $2 }' "$work/autopkgtest/summary" | paste -sd ' '); $(since "$start") s"

# 4. reprotest, in another chroot with build-essential: its preset installs
# the Build-Depends and its own tools there. It varies the second build
# against the first; apt needs the package lists mmdebstrap cleaned away.
start=${EPOCHREALTIME/./}
quietly "$work/reprotest-bed.log" mmdebstrap --variant=apt --include=build-essential "$suite" "$work/reprotest-bed"
quietly "$work/reprotest.log" run_in_chroot "$work/reprotest-bed" reprotest --verbosity 1 --min-cpus="$min_cpus" \
  --variations=+all,-user_group,-domain_host --auto-preset-expr '_.prepend.testbed_init("apt-get -q update; ")' \
  --store-dir "$work/reprotest" "$work/source/leafshow_$version.dsc" -- chroot "$work/reprotest-bed"
remove_chroot "$work/reprotest-bed"
echo "reprotest: two builds, the same .debs; $(since "$start") s"
sed -n '/^Reproduction successful/,$p' "$work/reprotest.log" | grep -E '\.deb$' | sed 's/^/  /'

# The same package every way it was built: in the chroot, by reprotest, and
# by scripts/package.sh on this machine (when it has built one).
here=$packages_dir/leafshow_${version}_$host_arch.deb
for other in "$work/reprotest/control/source-root/leafshow_${version}_$host_arch.deb" "$here"; do
  [[ -f $other ]] || continue
  if cmp -s "$deb" "$other"; then
    echo "the same as ${other#"$PWD"/}"
  else
    echo "differs from ${other#"$PWD"/} (built from other sources, or not reproducibly)"
  fi
done
echo "release-check.sh: all passed"
