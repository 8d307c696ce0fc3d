# Sourced by the scripts that run checks side by side: commands in the background, each with
# a log of its own in the folder $work, collected or ended together. background[NAME] is the
# pid of each command still to be collected.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
declare -A background

# Runs the command in the arguments after $1, its name, in the background, its output into
# $work/$1.log.
in_background() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1 &
  background[$name]=$!
}

# Waits for every command that in_background started, prints each one's log in turn, and
# leaves in background_failed the names of those that failed. Not in a subshell: only this
# shell can wait for its children.
wait_for_background() {
  local name
  background_failed=()
  for name in "${!background[@]}"; do
    wait "${background[$name]}" || background_failed+=("$name")
    unset "background[$name]"
    cat "$work/$name.log"
  done
}

# Ends every command still running in the background: TERM to what each is running (a command
# run in the background ignores INT), so that a fresh system ends and is removed, then waits
# for each to finish, its clean-up included: for an exit trap.
end_background() {
  local pid
  for pid in "${background[@]}"; do
    pkill -TERM -P "$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null || true; done
  background=()
}
