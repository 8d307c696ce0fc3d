# Sourced by the scripts of the legs: how their work ends, how work runs side by side, and how
# finished work takes the place of the earlier.
# Nothing a leg starts leaves the process group it was started in (no setsid, no daemon), so
# that a KILL of that group, as a terminal or a CI runner sends, ends all of it, processes in
# sbuild's and mmdebstrap's namespaces included. The first of these scripts in the group
# passes an INT, TERM or HUP it gets on to the whole group, waits for what it started to end
# (each script's own exit trap cleaning up after it), and exits 128 + the signal's number.
#
#   end_with_signals             sets that up; after the script's own EXIT trap
#   beside NAME COMMAND [ARG...] runs COMMAND in the background, its output into
#                                $logs/NAME.log ($logs: a folder of the caller's)
#   collect                      waits for each COMMAND in the order started, prints its log,
#                                and fails, naming those that failed, if any did
#   put_in_place NEW DIR         renames folder NEW to DIR (on one file system), DIR moved
#                                aside first and removed after, signals held off between the
#                                two renames: a run's finished work, whole or not at all
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
beside_names=()
declare -A beside_pids

# Passes signal $1 (number $2) on to the process group when this script is the group's first,
# waits for the work it started, and exits 128 + $2.
ended_by() {
  trap '' INT TERM HUP
  [ "${TRIBONACCI_GROUP:-}" != "$$" ] || kill -s "$1" 0 2>/dev/null || true
  wait
  exit $((128 + $2))
}

end_with_signals() {
  [ -n "${TRIBONACCI_GROUP:-}" ] || export TRIBONACCI_GROUP=$$
  trap 'ended_by INT 2' INT
  trap 'ended_by TERM 15' TERM
  trap 'ended_by HUP 1' HUP
}

beside() {
  local name=$1
  shift
  # shellcheck disable=SC2154  # the caller's folder
  "$@" >"$logs/$name.log" 2>&1 &
  beside_pids[$name]=$!
  beside_names+=("$name")
}

collect() {
  local name failing=()
  for name in "${beside_names[@]}"; do
    wait "${beside_pids[$name]}" || failing+=("$name")
    cat "$logs/$name.log"
  done
  beside_names=()
  beside_pids=()
  [ ${#failing[@]} -eq 0 ] || { echo "these fail: ${failing[*]}" >&2; return 1; }
}

put_in_place() {
  local earlier
  earlier=$(mktemp -d "$(dirname "$2")/.${2##*/}.earlier.XXXXXX")
  trap '' INT TERM HUP
  mv -T "$2" "$earlier/folder"
  mv -T "$1" "$2"
  end_with_signals
  rm -rf "$earlier"
}
