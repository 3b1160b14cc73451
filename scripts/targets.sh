# The table of targets (cmake/targets.txt) for the scripts; source it:
#   target_archs RUNS          the architectures where RUNS (portable,
#                              program, package) runs, in the table's order
#   target_field ARCH FIELD    ARCH's triple, multiarch, processor, qemu or runs
# Both fail, saying so, for what the table lacks.
leafshow_targets_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/../cmake" && pwd)/targets.txt

target_archs() {
  awk -v runs="$1" '!/^#/ && NF { n = split($6, all, ","); for (i = 1; i <= n; i++) if (all[i] == runs) print $1 }' \
    "$leafshow_targets_table"
}

target_field() {
  local column
  case $2 in
    triple) column=2 ;; multiarch) column=3 ;; processor) column=4 ;; qemu) column=5 ;; runs) column=6 ;;
    *) echo "target_field: no field $2" >&2; return 1 ;;
  esac
  awk -v arch="$1" -v column="$column" '!/^#/ && $1 == arch { print $column; found = 1 } END { exit !found }' \
    "$leafshow_targets_table" || { echo "no architecture $1 in $leafshow_targets_table" >&2; return 1; }
}
