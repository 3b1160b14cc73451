#!/usr/bin/env bash
# Checks the Debian packages scripts/package.sh built (dpkg-buildpackage),
# as a user (and lintian) would find them:
#   tests/packages/check_packages.sh PACKAGES_DIR NATIVE_PROGRAM [ARCH...]
# (default ARCH: every architecture cmake/targets.txt packages). First the
# source package: lintian on its .changes without an error or a warning.
# Then for each architecture: lintian on its .changes (the package and its
# debugging symbols) likewise, the tags it still shows printed; the
# package's control fields, exactly the files it should hold with their
# owners and modes, the program built for that machine with Debian's
# hardening and nothing of the build left in it, every other file equal to
# the native build's and valid for the tool that reads it. Then the package's program,
# unpacked into a scratch folder and run there (under qemu-user for a
# foreign machine), must write the same PNGs as NATIVE_PROGRAM, byte for
# byte: frame 8707, every frame before it computed, and frame 16,832,417,
# reached by seeking. NATIVE_PROGRAM is BUILD/app/leafshow of a native
# build, whose completions, icon and manual page the packages' must equal.
set -uo pipefail
# A tool's output is taken whole and then searched, never piped into grep -q:
# grep stops reading at its match, and the writer's next write would then
# fail the pipeline (pipefail), at random.

if [[ $# -lt 2 ]]; then
  echo "usage: $0 PACKAGES_DIR NATIVE_PROGRAM [ARCH...]" >&2
  exit 2
fi
packages_dir=$(cd "$1" && pwd) || exit 2
native=$(realpath -e "$2") || exit 2
cd "$(dirname "$0")/../.."
repo_root=$PWD
source scripts/targets.sh
native_build=$(dirname "$(dirname "$native")")
shift 2
archs=("$@")
if [[ ${#archs[@]} -eq 0 ]]; then mapfile -t archs < <(target_archs package); fi

version=$(sed -n 's/^project(leafshow VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
host_arch=$(dpkg --print-architecture)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/leafshow_packages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
# Records one check: NAME, then the function that makes it. It fails if
# the function calls fail (which says why) or ends with a failure; what it
# printed is shown then.
check() {
  local name=$1
  shift
  local output verdict status faults
  output=$(
    faults=0
    "$@" 2>&1
    echo "@@ $? $faults"
  )
  verdict=${output##*@@ }
  output=${output%@@ *}
  output=${output%$'\n'}
  read -r status faults <<<"$verdict"
  if [[ $status -eq 0 && $faults -eq 0 ]]; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    if [[ -n $output ]]; then sed 's/^/       /' <<<"$output"; fi
  fi
}
fail() {
  echo "$*"
  faults=$((faults + 1))
}

# What each package's program must be, as readelf names its machine, and
# where it finds its dynamic loader: what the check expects, not what the
# build was told.
declare -A elf_machine=([amd64]="Advanced Micro Devices X86-64" [arm64]=AArch64 [armhf]=ARM [i386]="Intel 80386")
declare -A elf_class=([amd64]=ELF64 [arm64]=ELF64 [armhf]=ELF32 [i386]=ELF32)
declare -A interpreter=([amd64]=/lib64/ld-linux-x86-64.so.2 [arm64]=/lib/ld-linux-aarch64.so.1
                        [armhf]=/lib/ld-linux-armhf.so.3 [i386]=/lib/ld-linux.so.2)

# Every file a package holds, besides the folders that lead to them.
expected_files="usr/bin/leafshow
usr/share/applications/leafshow.desktop
usr/share/applications/screensavers/leafshow.desktop
usr/share/bash-completion/completions/leafshow
usr/share/doc/leafshow/changelog.gz
usr/share/doc/leafshow/copyright
usr/share/doc/leafshow/options.md.gz
usr/share/fish/vendor_completions.d/leafshow.fish
usr/share/icons/hicolor/256x256/apps/leafshow.png
usr/share/man/man6/leafshow.6.gz
usr/share/metainfo/io.github.leafshow.leafshow.metainfo.xml
usr/share/xscreensaver/config/leafshow.xml
usr/share/zsh/vendor-completions/_leafshow"
# And the one link: the MATE and Xfce screensavers run only programs in
# folders such as xscreensaver's.
saver_link=usr/libexec/xscreensaver/leafshow
saver_link_target=../../bin/leafshow

# What the native build made of each installed file that is the same on
# every machine (the man page, the options page and the changelog are
# compared decompressed).
declare -A native_file=(
  [usr/share/applications/leafshow.desktop]=desktop/leafshow.desktop
  [usr/share/bash-completion/completions/leafshow]=$native_build/completions/leafshow
  [usr/share/fish/vendor_completions.d/leafshow.fish]=$native_build/completions/leafshow.fish
  [usr/share/zsh/vendor-completions/_leafshow]=$native_build/completions/_leafshow
  [usr/share/icons/hicolor/256x256/apps/leafshow.png]=$native_build/desktop/leafshow.png
  [usr/share/metainfo/io.github.leafshow.leafshow.metainfo.xml]=desktop/io.github.leafshow.leafshow.metainfo.xml
  [usr/share/xscreensaver/config/leafshow.xml]=desktop/xscreensaver.xml
  [usr/share/doc/leafshow/copyright]=debian/copyright
)

fields_are_right() {
  local deb=$1 arch=$2
  local field
  [[ $(dpkg-deb -f "$deb" Package) == leafshow ]] || fail "Package: $(dpkg-deb -f "$deb" Package)"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version: $(dpkg-deb -f "$deb" Version), not $version"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
  local depends recommends
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  # Depends as dpkg-shlibdeps found it in the program; what it loads
  # itself when a window opens is only recommended.
  for field in libc6 libpng16-16 libstdc++6 zlib1g; do
    [[ ", $depends," == *", $field ("* ]] || fail "Depends lacks a versioned $field: $depends"
  done
  [[ $depends != *sdl* && $depends != *libx11* ]] || fail "Depends names what is loaded at run time: $depends"
  [[ $recommends == "libsdl2-2.0-0, libx11-6" ]] || fail "Recommends: $recommends"
  [[ $(dpkg-deb -f "$deb" Installed-Size) =~ ^[0-9]+$ ]] || fail "Installed-Size: $(dpkg-deb -f "$deb" Installed-Size)"
  [[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 3 ]] || fail "no extended Description"
}

holds_exactly_its_files() {
  local deb=$1
  local listing files wanted
  listing=$(dpkg-deb --contents "$deb") || fail "dpkg-deb cannot list it"
  files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
  wanted=$(LC_ALL=C sort <<<"$expected_files"$'\n'"$saver_link")
  diff <(echo "$wanted") <(echo "$files") || fail "files differ (< wanted, > in the package)"
  # Owned by root, folders and the program 0755, everything else 0644,
  # and nothing but plain files and folders, and the one relative link.
  awk -v link="./$saver_link" -v target="$saver_link_target" '
       $2 != "root/root" { print "owner " $2 ": " $6; bad = 1 }
       $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6; bad = 1 }
       $1 ~ /^-/ && $6 == "./usr/bin/leafshow" && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6; bad = 1 }
       $1 ~ /^-/ && $6 != "./usr/bin/leafshow" && $1 != "-rw-r--r--" { print "mode " $1 ": " $6; bad = 1 }
       $1 ~ /^l/ && ($6 != link || $8 != target) { print "not the link " link " -> " target ": " $0; bad = 1 }
       $1 !~ /^[-dl]/ { print "not a file, folder or link: " $0; bad = 1 }
       END { exit bad }' <<<"$listing" || fail "owners, modes or links are wrong"
}

checksums_match() {
  local unpacked=$1 control=$2
  (cd "$unpacked" && md5sum --quiet -c "$control/md5sums") || fail "md5sums does not match the files"
  local listed
  listed=$(awk '{ print $2 }' "$control/md5sums" | LC_ALL=C sort)
  diff <(LC_ALL=C sort <<<"$expected_files") <(echo "$listed") || fail "md5sums does not list every file"
}

program_is_hardened_for() {
  local program=$1 arch=$2
  local header dynamic
  header=$(readelf -h "$program") || fail "not an ELF file"
  grep -q "Class: *${elf_class[$arch]}\$" <<<"$header" || fail "not ${elf_class[$arch]}: $(grep Class <<<"$header")"
  grep -q "Machine: *${elf_machine[$arch]}\$" <<<"$header" || fail "not for ${elf_machine[$arch]}: $(grep Machine <<<"$header")"
  grep -q "Type: *DYN" <<<"$header" || fail "not position-independent"
  if [[ $arch == armhf ]]; then grep -q "hard-float ABI" <<<"$header" || fail "not hard-float"; fi
  local segments
  segments=$(readelf -lW "$program")
  grep -qF "[Requesting program interpreter: ${interpreter[$arch]}]" <<<"$segments" ||
    fail "loader is not ${interpreter[$arch]}"
  grep -q GNU_RELRO <<<"$segments" || fail "no RELRO"
  dynamic=$(readelf -dW "$program")
  grep -q "(FLAGS).*BIND_NOW" <<<"$dynamic" || fail "not bound at load (-z now)"
  if grep -E "\((RPATH|RUNPATH)\)" <<<"$dynamic"; then fail "has a library path"; fi
  # The libraries it links, not those it loads when a window opens.
  local library
  for library in libpng16.so.16 libz.so.1 libc.so.6; do
    grep -qF "Shared library: [$library]" <<<"$dynamic" || fail "does not link $library"
  done
  if grep -E "Shared library: \[lib(SDL2|X11)" <<<"$dynamic"; then fail "links what it should load at run time"; fi
  # The GIF writer is our own: giflib is only the tests'.
  if grep -F "Shared library: [libgif" <<<"$dynamic"; then fail "links giflib"; fi
  local symbols
  symbols=$(readelf --dyn-syms -W "$program")
  grep -qw __stack_chk_fail <<<"$symbols" || fail "no stack protector"
  grep -qE "__[a-z]+_chk\b" <<<"$symbols" || fail "not fortified (no _chk function)"
  if readelf -SW "$program" | grep -E "\.symtab|\.debug_"; then fail "not stripped"; fi
}

nothing_of_the_build_left() {
  local unpacked=$1
  if grep -rlaF -e "$repo_root" -e "$packages_dir" "$unpacked"; then fail "names the build's folders"; fi
}

files_are_the_native_builds() {
  local unpacked=$1 path
  for path in "${!native_file[@]}"; do
    cmp "$unpacked/$path" "${native_file[$path]}" || fail "$path differs from ${native_file[$path]}"
  done
  cmp <(zcat "$unpacked/usr/share/man/man6/leafshow.6.gz") "$native_build/docs/leafshow.6" ||
    fail "the manual page differs from the native build's"
  cmp <(zcat "$unpacked/usr/share/doc/leafshow/options.md.gz") "$native_build/docs/options.md" ||
    fail "the options page differs from the native build's"
  cmp <(zcat "$unpacked/usr/share/doc/leafshow/changelog.gz") debian/changelog ||
    fail "changelog.gz is not debian/changelog"
}

# gzip -9n: no name and no time stored, best compression.
is_gzip_9n() {
  local header
  header=$(head -c 9 "$1" | od -An -tx1 | tr -d ' \n')
  [[ $header == 1f8b08000000000002 ]] || fail "${1##*/}: gzip header $header is not that of gzip -9n"
}

documents_are_valid() {
  local unpacked=$1
  local share=$unpacked/usr/share
  is_gzip_9n "$share/man/man6/leafshow.6.gz"
  is_gzip_9n "$share/doc/leafshow/changelog.gz"
  is_gzip_9n "$share/doc/leafshow/options.md.gz"
  local manual
  manual=$(zcat "$share/man/man6/leafshow.6.gz")
  grep -qx ".TH LEAFSHOW 6 \"[0-9]*\" \"leafshow $version\" \"Games Manual\"" <<<"$manual" ||
    fail "the manual page's title is not that of leafshow $version"
  [[ $(zcat "$share/doc/leafshow/changelog.gz" | dpkg-parsechangelog -l - -SVersion) == "$version" ]] ||
    fail "the changelog's newest entry is not $version"
  [[ $(head -n 1 "$share/doc/leafshow/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "copyright is not in the machine-readable format"
  appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.leafshow.leafshow.metainfo.xml" >/dev/null ||
    fail "$(appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.leafshow.leafshow.metainfo.xml")"
  grep -qF "<release version=\"$version\"" "$share/metainfo/io.github.leafshow.leafshow.metainfo.xml" ||
    fail "AppStream lists no release $version"
  grep -qF '<launchable type="desktop-id">leafshow.desktop</launchable>' \
    "$share/metainfo/io.github.leafshow.leafshow.metainfo.xml" || fail "AppStream does not launch leafshow.desktop"
  desktop-file-validate "$share/applications/leafshow.desktop" || fail "the desktop entry is not valid"
}

# Each shell finds its completion where the package puts it: Debian's zsh
# and fish say where they look; bash-completion looks in one fixed folder.
completions_where_shells_look() {
  local unpacked=$1
  [[ -f $unpacked/usr/share/bash-completion/completions/leafshow ]] || fail "no bash completion"
  local zsh_path fish_path
  zsh_path=$(zsh -fc 'print -l $fpath')
  grep -qx /usr/share/zsh/vendor-completions <<<"$zsh_path" || fail "zsh does not look in vendor-completions"
  [[ -f $unpacked/usr/share/zsh/vendor-completions/_leafshow ]] || fail "no zsh completion in vendor-completions"
  fish_path=$(XDG_CONFIG_HOME=$scratch/no-config fish -c 'string join \n $fish_complete_path')
  grep -qx /usr/share/fish/vendor_completions.d <<<"$fish_path" || fail "fish does not look in vendor_completions.d"
  [[ -f $unpacked/usr/share/fish/vendor_completions.d/leafshow.fish ]] || fail "no fish completion"
  bash -n "$unpacked/usr/share/bash-completion/completions/leafshow" || fail "bash cannot read its completion"
  zsh -n "$unpacked/usr/share/zsh/vendor-completions/_leafshow" || fail "zsh cannot read its completion"
  fish --no-config -n "$unpacked/usr/share/fish/vendor_completions.d/leafshow.fish" || fail "fish cannot read its completion"
}

# xscreensaver runs the program its settings file names, with the
# command's arguments and those of the options set: each must be one the
# program takes.
xscreensaver_settings_are_right() {
  local settings=$1/usr/share/xscreensaver/config/leafshow.xml
  xmllint --noout "$settings" || fail "not well-formed XML"
  [[ $(xmllint --xpath 'string(/screensaver/@name)' "$settings") == leafshow ]] || fail "not named leafshow"
  [[ $(xmllint --xpath 'string(/screensaver/command/@arg)' "$settings") == --window ]] ||
    fail "the command is not leafshow --window"
  [[ -n $(xmllint --xpath 'normalize-space(/screensaver/_description)' "$settings") ]] || fail "no description"
  local help option
  help=$("$native" --help)
  for option in $(xmllint --xpath '//@arg | //@arg-set | //@arg-unset' "$settings" | grep -oE -- '--[a-z-]+'); do
    grep -qE -- "(^|[ ,])$option([ ,=]|\$)" <<<"$help" || fail "leafshow takes no $option"
  done
}

# The MATE and Xfce screensavers list the entry and run its command, whose
# program must be in a folder they run programs from (the link, to the
# package's program) and whose options are ones the program takes.
screensavers_entry_is_right() {
  local unpacked=$1
  local entry=$unpacked/usr/share/applications/screensavers/leafshow.desktop
  local said
  said=$(desktop-file-validate "$entry") || fail "desktop-file-validate: $said"
  if grep -E "error|warning" <<<"$said"; then fail "desktop-file-validate finds fault with it"; fi
  grep -qx 'Categories=Screensaver;' "$entry" || fail "not in the Screensaver category"
  grep -qx 'OnlyShowIn=XFCE;MATE;' "$entry" || fail "not shown in Xfce and MATE"
  local exec words
  exec=$(sed -n 's/^Exec=//p' "$entry")
  read -r -a words <<<"$exec"
  [[ ${words[0]} == "/$saver_link" ]] || fail "Exec runs ${words[0]}, not /$saver_link"
  [[ $(sed -n 's/^TryExec=//p' "$entry") == "/$saver_link" ]] || fail "TryExec is not /$saver_link"
  [[ $(realpath -m "$unpacked/$saver_link") == "$unpacked/usr/bin/leafshow" ]] || fail "/$saver_link leads elsewhere"
  local help option
  help=$("$native" --help)
  for option in "${words[@]:1}"; do
    grep -qE -- "(^|[ ,])$option([ ,=]|\$)" <<<"$help" || fail "leafshow takes no $option"
  done
}

lintian_finds_no_error_or_warning() {
  local changes=$1
  local tags
  # lintian notes on standard error that it runs as root here.
  tags=$(lintian --display-info --pedantic --display-experimental --fail-on error,warning "$changes" 2>/dev/null)
  local status=$?
  echo "${tags:-(no tags)}" >"$scratch/lintian.txt"
  if [[ $status -ne 0 ]] || grep -qE '^[EW]:' <<<"$tags"; then fail "lintian found errors or warnings (below)"; fi
  # Experimental, but a 32-bit program without 64-bit file offsets cannot
  # write a file of 2 GiB, as a video of the whole show is.
  if grep -qF binary-file-built-without-LFS-support <<<"$tags"; then fail "built without 64-bit file offsets"; fi
}

# The package's own program, run from where it was unpacked, on this
# machine or under qemu-user with the target's libraries from / (multiarch).
run_natively=0
run_unpacked() {
  local unpacked=$1 arch=$2
  shift 2
  if [[ $arch == "$host_arch" || $run_natively == 1 ]]; then
    "$unpacked/usr/bin/leafshow" "$@"
  else
    "qemu-$(target_field "$arch" qemu)" -L / "$unpacked/usr/bin/leafshow" "$@"
  fi
}

# PNG: FILE, then the program's frame options.
# A run that reads keys plays every frame (one that reads none skips to its
# last): 9000 of them, none Esc, take it to 8707.
head -c 9000 /dev/zero | tr '\0' a >"$scratch/keys"
pictures=(frame-8707 frame-16832417)
declare -A picture_options=([frame-8707]="--to 8707 --keys $scratch/keys" [frame-16832417]="--from 16832417 --to 16832417")

same_pictures_as_native() {
  local unpacked=$1 arch=$2 picture
  [[ $(run_unpacked "$unpacked" "$arch" --version) == *"$version"* ]] || fail "--version does not say $version"
  for picture in "${pictures[@]}"; do
    # shellcheck disable=SC2086
    run_unpacked "$unpacked" "$arch" --headless ${picture_options[$picture]} --png "$scratch/$arch-$picture.png" ||
      fail "$picture: the program failed"
    cmp "$scratch/native-$picture.png" "$scratch/$arch-$picture.png" || fail "$picture differs from the native build's"
  done
}

same_pictures_run_natively() {
  local run_natively=1
  same_pictures_as_native "$1" "$2"
}

for picture in "${pictures[@]}"; do
  # shellcheck disable=SC2086
  "$native" --headless ${picture_options[$picture]} --png "$scratch/native-$picture.png" ||
    { echo "the native program failed" >&2; exit 1; }
done

echo "--- source: leafshow_$version.dsc"
check "source: lintian on the .changes" lintian_finds_no_error_or_warning "$packages_dir/leafshow_${version}_source.changes"
sed 's/^/       /' "$scratch/lintian.txt"

for arch in "${archs[@]}"; do
  deb=$packages_dir/leafshow_${version}_$arch.deb
  echo "--- $arch: ${deb#"$repo_root"/}"
  if [[ ! -f $deb ]]; then
    check "$arch: package is there" false
    continue
  fi
  unpacked=$scratch/$arch
  control=$scratch/$arch.control
  mkdir -p "$unpacked"
  dpkg-deb -x "$deb" "$unpacked" && dpkg-deb -e "$deb" "$control"
  start=${EPOCHREALTIME/./}
  check "$arch: control fields" fields_are_right "$deb" "$arch"
  check "$arch: files, owners and modes" holds_exactly_its_files "$deb"
  check "$arch: md5sums" checksums_match "$unpacked" "$control"
  check "$arch: program built for $arch, hardened, stripped" program_is_hardened_for "$unpacked/usr/bin/leafshow" "$arch"
  check "$arch: no build folder named" nothing_of_the_build_left "$unpacked"
  check "$arch: data files as the native build makes them" files_are_the_native_builds "$unpacked"
  check "$arch: manual page, changelog, copyright, AppStream, desktop entry" documents_are_valid "$unpacked"
  check "$arch: shell completions where the shells look" completions_where_shells_look "$unpacked"
  check "$arch: xscreensaver settings" xscreensaver_settings_are_right "$unpacked"
  check "$arch: the MATE and Xfce screensavers' entry" screensavers_entry_is_right "$unpacked"
  check "$arch: lintian on the .changes" lintian_finds_no_error_or_warning "$packages_dir/leafshow_${version}_$arch.changes"
  sed 's/^/       /' "$scratch/lintian.txt"
  where="here"
  [[ $arch != "$host_arch" ]] && where="under qemu-$(target_field "$arch" qemu)"
  check "$arch: unpacked, $where, the same PNGs as the native build" same_pictures_as_native "$unpacked" "$arch"
  if [[ $arch == i386 && $host_arch == amd64 ]]; then
    # An x86-64 kernel runs i386 programs itself (unless built without
    # them): the same pictures from a real x87 too.
    if "$unpacked/usr/bin/leafshow" --version >/dev/null 2>&1; then
      check "$arch: the same PNGs run natively" same_pictures_run_natively "$unpacked" "$arch"
    else
      echo "skip $arch: the same PNGs run natively (this kernel runs no i386 program)"
    fi
  fi
  printf '       %s bytes, checked in %s s\n' "$(stat -c %s "$deb")" \
    "$(awk -v us=$((${EPOCHREALTIME/./} - start)) 'BEGIN { printf "%.1f", us / 1e6 }')"
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
