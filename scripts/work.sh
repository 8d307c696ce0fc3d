# Sourced by the scripts of CI and the release: how a script's work ends.
#
#   end_work DIR STATUS NAME   removes the work folder DIR after STATUS 0; after another,
#                              keeps only its logs (*.log, and sbuild's *.build) and says
#                              where, as NAME (where any is left); DIR/tmp, the Debian tools'
#                              TMPDIR, goes whole
#   remove_tree DIR...         removes the folders and all they hold, what a tool left owned
#                              by the ids of the user's subordinate range too
#   ends_with_signals          makes an INT, TERM or HUP end the script, by its exit trap,
#                              after it has passed a TERM on to what it started
#   below PID                  prints every live process below PID (its children, theirs…)
#   swap_in NEW DIR            puts folder NEW in DIR's place at once, and removes the earlier
#   absolute VAR PATH [OPTION...]
#                              sets VAR to PATH made absolute by realpath with the options,
#                              a trailing newline of a folder's name kept, as $(...) would not
#   folder_argument VAR ARG...  sets VAR to the one folder ARG made absolute, or stops the
#                              script with "usage: SCRIPT DIR"
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

absolute() {
  local var=$1 path=$2 got
  shift 2
  got=$(realpath "$@" -- "$path" && echo x) || return 1
  printf -v "$var" '%s' "${got%$'\n'x}"
}

folder_argument() {
  [ $# -eq 2 ] && [ -d "$2" ] && [[ $2 != -* ]] || { echo "usage: $0 DIR" >&2; exit 2; }
  absolute "$1" "$2"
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
  if rmdir "$1" 2>/dev/null; then return 0; fi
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

below() {
  local stat line pid rest queue=("$1")
  declare -A children
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    pid=${line%% *}
    rest=${line##*) }  # after the command's name, which may hold spaces and parentheses
    [ "${rest%% *}" != Z ] && [ "$pid" != "$BASHPID" ] || continue  # zombies, and this one
    rest=${rest#* }
    children[${rest%% *}]+=" $pid"
  done
  while [ ${#queue[@]} -gt 0 ]; do
    for pid in ${children[${queue[0]}]:-}; do
      echo "$pid"
      queue+=("$pid")
    done
    queue=("${queue[@]:1}")
  done
}

# Passes signal $1 on below this script, as a TERM (what bash starts in the background
# ignores INT), once to each process there, and waits until each has ended (two minutes at
# most), orphaned meanwhile or not, so that their own clean-ups are done before this
# script's exit trap judges what is left; then exits 128 + its number $2, by that trap.
# What they start in their clean-ups is theirs: never signalled from here.
ended_by() {
  local signalled pid tries=0
  trap '' INT TERM HUP
  signalled=$(below "$$")
  for pid in $signalled; do kill -s TERM "$pid" 2>/dev/null || true; done
  # shellcheck disable=SC2086  # the PIDs, one a word
  while [ "$tries" -lt 1200 ] && still_running $signalled; do
    sleep 0.1
    tries=$((tries + 1))
  done
  wait
  exit $((128 + $2))
}

# True when one of the processes of the PIDs given still runs (a zombie has ended).
still_running() {
  local pid line
  for pid; do
    { read -r line <"/proc/$pid/stat"; } 2>/dev/null || continue
    line=${line##*) }
    [ "${line%% *}" = Z ] || return 0
  done
  return 1
}

ends_with_signals() {
  trap 'ended_by INT 2' INT
  trap 'ended_by TERM 15' TERM
  trap 'ended_by HUP 1' HUP
}

# Puts folder $1 in folder $2's place at once (the two exchanged by one renameat2, on one file
# system; where the file system cannot, by two renames, a signal acted on only after them),
# and removes the earlier state: a publication whole or not at all.
swap_in() {
  local earlier status=0 pending='' traps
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
    sys.exit(f"swap_in: {sys.argv[2]}: {os.strerror(code)}")
PY
  if [ "$status" -eq 0 ]; then
    rm -rf "$1"  # now the earlier
    return
  fi
  [ "$status" -eq 3 ] || return 1
  # Two renames, a signal kept until both are done (or the first undone).
  earlier=${2%/*}
  [[ $2 == */* ]] || earlier=.
  earlier=$(mktemp -d "${earlier:-/}/.${2##*/}.earlier.XXXXXX")
  traps=$(trap -p INT TERM HUP)
  trap 'pending="INT 2"' INT
  trap 'pending="TERM 15"' TERM
  trap 'pending="HUP 1"' HUP
  if ! mv -T "$2" "$earlier/folder"; then
    status=1
  elif ! mv -T "$1" "$2"; then
    mv -T "$earlier/folder" "$2"
    status=1
  fi
  trap - INT TERM HUP
  eval "$traps"  # the caller's
  rm -rf "$earlier"
  [ -z "$pending" ] || kill -s "${pending% *}" "$$"  # now to the caller's traps
  [ "$status" -eq 3 ]
}
