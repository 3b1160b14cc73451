#!/usr/bin/env bash
# The show in real terminals under Xvfb (Debian's xterm started as a VT340
# with 256 colour registers, kitty with Mesa's software renderer, a plain
# xterm), each terminal started once:
#   - with --draw auto: what it draws (kitty's protocol in kitty, sixel in the
#     VT340, text in the plain xterm, as the recording of a run shows), and
#     where it draws pixels, a screenshot while the show plays equals the PNG
#     export of one of the frames around that moment (kitty exactly, sixel
#     within 1 of 255 a channel), at two window sizes;
#   - the bytes a second it is sent, and the program's and the terminal's
#     processor time, over SECONDS (default 20) at the second size;
#   - Esc, SIGTERM and a crash (SIGSEGV): the time from Esc to the program's
#     end, and after each the terminal's modes (stty -a) and its screen
#     exactly as before the show;
# then mlterm and st: the colours they are drawn in by default (24-bit).
#
#   bench/terminal_pixels.sh [BUILD] [SECONDS]
#   TERMINALS="kitty xterm" bench/terminal_pixels.sh ...   only those (of
#                                   xterm-vt340 kitty xterm mlterm st)
#   KEEP=FOLDER bench/terminal_pixels.sh ...    keeps screenshots that differ
#
# BUILD is a build folder with app/leafshow and tests/screenshot_match
# (default build/gcc). Prints one line a check, "FAILED" where one fails,
# and exits 1 if any did.
set -uo pipefail
build=$(realpath "${1:-build/gcc}")
seconds=${2:-20}
program=$build/app/leafshow
match=$build/tests/screenshot_match
for tool in Xvfb xterm kitty mlterm st xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "terminal_pixels.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
[[ -x $program && -x $match ]] || { echo "terminal_pixels.sh: no $program or $match" >&2; exit 2; }

work=$(mktemp -d /tmp/leafshow_pixels.XXXXXX)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
failed=0
check() {  # check WHAT OK-or-not [DETAIL]
  if [[ $2 == ok ]]; then echo "  ok      $1${3:+: $3}"; else echo "  FAILED  $1${3:+: $3}"; failed=1; fi
}
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
written() { awk '/^wchar/ {print $2}' "/proc/$1/io" 2>/dev/null || echo 0; }
shot() { import -window root "$1"; }

# The terminal runs this: it waits for each command file in turn and runs
# it as the show would be run from a shell, keeping its modes and status.
cat >"$work/run.sh" <<'EOF'
d=$1
exec 2>>"$d/shell.err"
stty -a >"$d/stty-before"
n=0
: >"$d/ready"
while :; do
  while [ ! -e "$d/go-$n" ]; do sleep 0.05; done
  [ -s "$d/go-$n" ] || exit 0
  sh "$d/go-$n" </dev/tty &
  echo $! >"$d/pid-$n"
  wait $!
  echo $? >"$d/status-$n"
  stty -a >"$d/stty-after-$n"
  n=$((n + 1))
done
EOF

wait_for() { for _ in $(seq 400); do [[ -e $1 ]] && return 0; sleep 0.05; done; return 1; }

# run NAME CLASS DRAWS SCALE1 SCALE2 TOLERANCE WIDTH2 HEIGHT2 COMMAND...
run_terminal() {
  local name=$1 class=$2 draws=$3 scale1=$4 scale2=$5 tolerance=$6 width2=$7 height2=$8
  shift 8
  local d=$work/$name
  mkdir -p "$d"
  echo "$name"
  "$@" sh "$work/run.sh" "$d" >/dev/null 2>&1 &
  local terminal=$!
  wait_for "$d/ready" || { check "$name starts" no; return; }
  sleep 1
  local window
  window=$(xdotool search --sync --onlyvisible --class "$class" 2>/dev/null | head -1)
  xdotool mousemove --window "$window" 20 20
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  shot "$d/before.png"

  # Esc, after a screenshot at each size and the figures at the second.
  echo "exec '$program' --draw auto --from 1000 2>'$d/err-0'" >"$d/go-0"
  wait_for "$d/pid-0"
  local pid
  pid=$(cat "$d/pid-0")
  local started=$SECONDS
  for size in 1 2; do
    local scale=$scale1
    if [[ $size == 2 ]]; then
      scale=$scale2
      xdotool windowsize "$window" "$width2" "$height2"
    fi
    sleep 2
    if [[ $draws == text ]]; then continue; fi
    local found=""
    for attempt in $(seq 10); do
      shot "$d/shot-$size.png"
      local latest=$((1000 + (SECONDS - started + 2) * 19))
      found=$("$match" "$d/shot-$size.png" 1000 "$latest" "$scale" "$tolerance") && break
      found=""
      sleep 0.3
    done
    check "size $size: a screenshot is the PNG export at scale $scale" "$([[ -n $found ]] && echo ok)" "$found"
  done
  local cpu0 cpuT0 bytes0
  cpu0=$(cpu "$pid"); cpuT0=$(cpu "$terminal"); bytes0=$(written "$pid")
  sleep "$seconds"
  local cpu1 cpuT1 bytes1
  cpu1=$(cpu "$pid"); cpuT1=$(cpu "$terminal"); bytes1=$(written "$pid")
  echo "  figures $name, --draw auto ($draws), $seconds s: $(( (bytes1 - bytes0) / seconds )) bytes/s;" \
       "program $(awk -v t="$((cpu1 - cpu0))" -v s="$seconds" -v h="$ticks" 'BEGIN {printf "%.1f", 100 * t / h / s}') % of a core," \
       "terminal $(awk -v t="$((cpuT1 - cpuT0))" -v s="$seconds" -v h="$ticks" 'BEGIN {printf "%.1f", 100 * t / h / s}') %"
  # The window back at its first size, for the screen to compare.
  xdotool windowsize "$window" "$WIDTH" "$HEIGHT"
  sleep 1
  local pressed
  pressed=$(date +%s.%N)
  xdotool mousemove --window "$window" 20 20 key Escape
  wait_for "$d/status-0"
  local ended
  ended=$(date +%s.%N)
  check "Esc ends it with status 0" "$([[ $(cat "$d/status-0") == 0 ]] && echo ok)" \
        "$(awk -v a="$pressed" -v b="$ended" 'BEGIN {printf "%.2f s after the key (16 frames: 0.88 s)", b - a}')"
  after_each "$d" 0 Esc

  # SIGTERM, recorded: what the recording holds says what was drawn.
  end_by_signal "$d" 1 TERM 143 "--record '$d/show.cast'"
  local drawn=text
  grep -q '\\u001b_G' "$d/show.cast" && drawn=kitty
  grep -q '\\u001bP0;1;0q' "$d/show.cast" && drawn=sixel
  check "--draw auto draws $draws" "$([[ $drawn == "$draws" ]] && echo ok)" "the recording holds $drawn"

  end_by_signal "$d" 2 SEGV 139

  : >"$d/go-3"
  # The terminal goes with its shell; one that lingers (kitty under Xvfb may)
  # is ended after a while.
  for _ in $(seq 100); do kill -0 "$terminal" 2>/dev/null || break; sleep 0.1; done
  kill "$terminal" 2>/dev/null
  wait "$terminal" 2>/dev/null
}

# Run N of the show, ended two seconds in by SIGNAL, which ends it with
# STATUS; then the modes and the screen checked.
end_by_signal() {
  local d=$1 n=$2 signal=$3 status=$4 more=${5:-}
  echo "exec '$program' --draw auto --from $((1000 * (n + 1))) $more" >"$d/go-$n"
  wait_for "$d/pid-$n"
  sleep 2
  kill "-$signal" "$(cat "$d/pid-$n")"
  wait_for "$d/status-$n"
  check "SIG$signal ends it with status $status" "$([[ $(cat "$d/status-$n") == "$status" ]] && echo ok)"
  after_each "$d" "$n" "SIG$signal"
}

# After a run ended by WHAT: the modes and the screen as before the show.
after_each() {
  local d=$1 n=$2 what=$3
  sleep 1
  check "after $what, stty -a as before" "$(cmp -s "$d/stty-before" "$d/stty-after-$n" && echo ok)"
  shot "$d/after-$n.png"
  local differ
  differ=$(compare -metric AE "$d/before.png" "$d/after-$n.png" null: 2>&1)
  check "after $what, the screen as before" "$([[ $differ == 0 ]] && echo ok)" "$differ pixels differ"
  # KEEP=FOLDER keeps the screenshots that differ, to look at.
  [[ $differ != 0 && -n ${KEEP:-} ]] && cp "$d/before.png" "$KEEP/$(basename "$d")-before.png" && cp "$d/after-$n.png" "$KEEP/$(basename "$d")-after-$what.png"
}

chosen=" ${TERMINALS:-xterm-vt340 kitty xterm mlterm st} "
wanted() { [[ $chosen == *" $1 "* ]]; }
vt340=(-ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256')
wanted xterm-vt340 && run_terminal xterm-vt340 XTerm sixel 1 2 1 724 524 xterm "${vt340[@]}" -geometry 80x24+0+0 -e
wanted kitty && run_terminal kitty kitty kitty 1 2 0 724 524 env LIBGL_ALWAYS_SOFTWARE=1 kitty -o remember_window_size=no \
  -o initial_window_width=500 -o initial_window_height=400 -o cursor_blink_interval=0 -o enable_audio_bell=no
wanted xterm && run_terminal xterm XTerm text 0 0 0 724 524 xterm -geometry 80x24+0+0 -e

# The colours mlterm and st are drawn in by default, from what each was sent.
for terminal in mlterm st; do
  wanted "$terminal" || continue
  echo "$terminal"
  cast=$work/$terminal.cast
  "$terminal" -e "$program" --from 1000 --to 1040 --record "$cast" >/dev/null 2>&1
  colours=16
  grep -q '\[38;5;' "$cast" && colours=256
  grep -q '\[38;2;' "$cast" && colours=24-bit
  check "drawn in 24-bit colour" "$([[ $colours == 24-bit ]] && echo ok)" "$colours"
done
exit $failed
