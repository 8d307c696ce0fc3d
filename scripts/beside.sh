# Sourced by the scripts of the legs: how their work ends, how work runs side by side, and how
# finished work takes the place of the earlier.
# Nothing a leg starts leaves the process group it was started in (no setsid, no daemon), so
# that a KILL of that group, as a terminal or a CI runner sends, ends all of it, processes in
# sbuild's and mmdebstrap's namespaces included. The first of these scripts in a process
# group passes an INT, TERM or HUP it gets on to the whole group as a TERM (what bash starts
# in the background ignores INT), waits for what it started to end (each script's own exit
# trap cleaning up after it), and exits 128 + the signal's number.
#
#   end_with_signals             sets that up; after the script's own EXIT trap
#   beside NAME COMMAND [ARG...] runs COMMAND in the background, its output into
#                                $logs/NAME.log ($logs: a folder of the caller's)
#   collect                      waits for each COMMAND in the order started, prints its log,
#                                and fails, naming those that failed, if any did
#   end_work DIR STATUS NAME     removes the work folder DIR after STATUS 0; after another,
#                                keeps only its logs (*.log, and sbuild's *.build) and says
#                                where, as NAME; DIR/tmp, the Debian tools' TMPDIR, goes whole
#   remove_tree DIR...           removes the folders and all they hold, what a tool left
#                                owned by the ids of the user's subordinate range too
#   put_in_place NEW DIR         puts folder NEW in DIR's place at once (the two exchanged by
#                                one renameat2, on one file system; where the file system
#                                cannot, by two renames, a signal acted on only after them),
#                                and removes the earlier DIR: a run's finished work, whole or
#                                not at all
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
beside_names=()
declare -A beside_pids

# Passes signal $1 (number $2) on to the process group as a TERM when this script is the
# group's first, waits for the work it started, and exits 128 + $2.
ended_by() {
  trap '' INT TERM HUP
  [ "${TRIBONACCI_GROUP:-}" != "${TRIBONACCI_GROUP%% *} $$" ] || kill -s TERM 0 2>/dev/null || true
  wait
  exit $((128 + $2))
}

end_with_signals() {
  local stat
  read -r -a stat </proc/$$/stat  # bash's own: its name has no space
  # The process group, and the pid of the first of these scripts in it.
  [[ ${TRIBONACCI_GROUP:-} == "${stat[4]} "* ]] || export TRIBONACCI_GROUP="${stat[4]} $$"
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

end_work() {
  # An exit trap's bare return would return the status before the trap: each says its own.
  if [ "$2" -eq 0 ]; then
    remove_tree "$1" || true
    return 0
  fi
  if [ -d "$1/tmp" ]; then remove_tree "$1/tmp" || true; fi
  find "$1" ! -type d ! -name '*.log' ! -name '*.build' -delete 2>/dev/null || true
  find "$1" -mindepth 1 -type d -empty -delete 2>/dev/null || true
  echo "$3: logs in $1" >&2
}

remove_tree() {
  local try
  # A tool ended by a signal may still be removing its own system: a few tries.
  for try in 1 2 3; do
    [ "$try" -eq 1 ] || sleep 1
    if rm -rf -- "$@" 2>/dev/null; then return 0; fi
    # As root of a user namespace that maps the user's range, as the user can.
    if [ "$(id -u)" -ne 0 ] && unshare --map-root-user --map-auto rm -rf -- "$@" 2>/dev/null; then
      return 0
    fi
  done
  echo "remove_tree: cannot remove $*" >&2
  return 1
}

put_in_place() {
  local earlier status=0 pending=
  if [ ! -e "$2" ]; then
    mv -T "$1" "$2"
    return
  fi
  python3 - "$1" "$2" <<'PY' || status=$?
import ctypes, errno, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
new, dir = (os.fsencode(a) for a in sys.argv[1:])
if libc.renameat2(AT_FDCWD, new, AT_FDCWD, dir, RENAME_EXCHANGE) != 0:
    code = ctypes.get_errno()
    if code in (errno.EINVAL, errno.EXDEV, errno.ENOSYS, errno.EOPNOTSUPP):
        sys.exit(3)  # this file system cannot exchange
    sys.exit(f"put_in_place: {sys.argv[2]}: {os.strerror(code)}")
PY
  if [ "$status" -eq 0 ]; then
    rm -rf "$1"  # now the earlier
    return
  fi
  [ "$status" -eq 3 ] || return 1
  # Two renames, a signal kept until both are done (or the first undone).
  earlier=$(mktemp -d "$(dirname "$2")/.${2##*/}.earlier.XXXXXX")
  trap 'pending="INT 2"' INT
  trap 'pending="TERM 15"' TERM
  trap 'pending="HUP 1"' HUP
  if ! mv -T "$2" "$earlier/folder"; then
    status=1
  elif ! mv -T "$1" "$2"; then
    mv -T "$earlier/folder" "$2"
    status=1
  fi
  end_with_signals
  rm -rf "$earlier"
  # shellcheck disable=SC2086  # the signal's name and number
  [ -z "$pending" ] || ended_by $pending
  [ "$status" -eq 3 ]
}
