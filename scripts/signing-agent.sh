# Sourced by the scripts that sign (release.sh, apt-repository.sh), and by those that make
# gpg homes of their own: gpg starts an agent for GNUPGHOME when it first needs one, as a
# daemon of its own session, which lives on after them, holding a passphrase for gpg's cache
# time, unless it is ended. The agent of a signing run is started here instead, in the run's
# own process group (a KILL of the group ends it too), and ended with the run; one that the
# caller had running, or that systemd starts for the user's socket, is left alone.
#
#   note_agent     at the start of a signing run, before any gpg: starts GNUPGHOME's agent
#                  unless one answers, and notes which (in the outermost signing script only;
#                  a script it calls finds the note in the environment and leaves the agent
#                  to it)
#   end_own_agent  in the exit trap: ends the agent note_agent started, if it still serves
#   start_agent HOME   starts the agent of gpg home HOME in the caller's process group
#   stop_agent     ends GNUPGHOME's agent and waits until it has gone
#   agent_pid      prints the pid of GNUPGHOME's agent, and fails when none answers
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

agent_pid() {
  local answer
  # gpg-connect-agent exits 0 when no agent runs: its answer tells.
  answer=$(gpg-connect-agent --no-autostart 'GETINFO pid' /bye 2>/dev/null)
  [[ $answer == "D "* ]] || return 1
  answer=${answer#D }
  echo "${answer%%$'\n'*}"
}

start_agent() {
  # --daemon without detaching from the group: it forks, but keeps the caller's group.
  gpg-agent --homedir "$1" --no-detach --daemon >/dev/null 2>&1
  for _ in $(seq 50); do  # until its socket answers
    GNUPGHOME=$1 agent_pid >/dev/null && return 0
    sleep 0.1
  done
  echo "gpg-agent of $1 does not answer" >&2
  return 1
}

stop_agent() {
  gpgconf --kill gpg-agent 2>/dev/null || true
  for _ in $(seq 50); do  # gpgconf only asks it to end
    agent_pid >/dev/null || return 0
    sleep 0.1
  done
}

note_agent() {
  local pid
  [ -z "${TRIBONACCI_AGENT:-}" ] || return 0
  if agent_pid >/dev/null; then
    export TRIBONACCI_AGENT=caller
    return 0
  fi
  start_agent "${GNUPGHOME:-$HOME/.gnupg}" || return 1
  pid=$(agent_pid)
  export TRIBONACCI_AGENT=ours-$$-$pid
}

end_own_agent() {
  [[ ${TRIBONACCI_AGENT:-} == "ours-$$-"* ]] || return 0
  # Another agent in its place, the caller's since, is left to them.
  [ "$(agent_pid || true)" = "${TRIBONACCI_AGENT##*-}" ] || return 0
  stop_agent
}
