# Helpers for the scripts that run long steps; source it:
#   quietly LOG COMMAND...   runs COMMAND with its output in LOG, shown
#                            (its end) only when it fails, as does its status
#   since START              the seconds, to a tenth, since START, a moment
#                            taken as ${EPOCHREALTIME/./}
#   hold_folder DIR          makes DIR and holds it for this run until it ends
#                            (descriptor 9): a second run there waits for the first

quietly() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "${0##*/}: failed: $1 ... (whole output in $log)" >&2
    return 1
  fi
}

since() {
  local now=${EPOCHREALTIME/./}
  local us=$((now - $1))
  printf '%d.%d' $((us / 1000000)) $((us % 1000000 / 100000))
}

hold_folder() {
  mkdir -p "$1"
  exec 9>"$1/.lock"
  if ! flock -n 9; then
    echo "${0##*/}: another run is working in $1; waiting for it" >&2
    flock 9
  fi
}
