# Sourced: the table of targets, packaging/targets.tsv, as bash arrays. targets lists them in
# the table's order; target_<field>[TARGET] holds each field of a target's row.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
# shellcheck disable=SC2034  # read by the scripts that source this one
targets=()
declare -A target_preset target_release target_packages target_runs target_machine \
  target_emulator target_pie target_ships
while IFS=$'\t' read -r target preset release packages runs machine emulator pie ships; do
  [[ -n $target && $target != \#* ]] || continue
  targets+=("$target")
  target_preset[$target]=$preset target_release[$target]=$release
  target_packages[$target]=$packages target_runs[$target]=$runs target_machine[$target]=$machine
  target_emulator[$target]=$emulator target_pie[$target]=$pie target_ships[$target]=$ships
done <"$(dirname "${BASH_SOURCE[0]}")/../packaging/targets.tsv"

# Prints the targets whose release ships artifacts of kind $1 (deb, tarball or zip).
targets_shipping() {
  local target
  for target in "${targets[@]}"; do
    [[ " ${target_ships[$target]} " != *" $1"[\ :]* ]] || echo "$target"
  done
}
