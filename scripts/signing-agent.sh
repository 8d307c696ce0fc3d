# Sourced by the scripts that sign (release.sh, apt-repository.sh): gpg starts an agent for
# GNUPGHOME when it first needs the secret key, and the agent lives on after them, holding a
# passphrase for gpg's cache time, unless it is ended. The agent that a signing run started
# ends with it; one that the caller had running is left alone.
#
#   note_agent     at the start, before any gpg: notes whether GNUPGHOME's agent runs (in the
#                  outermost signing script only; a script it calls finds the note in the
#                  environment and leaves the agent to it)
#   end_own_agent  in the exit trap: ends the agent if note_agent found none running
#   agent_answers  true while GNUPGHOME's agent runs (gpg-connect-agent's status says nothing)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

agent_answers() {
  local answer
  answer=$(gpg-connect-agent --no-autostart 'GETINFO pid' /bye 2>/dev/null)
  [[ $answer == "D "* ]]
}

note_agent() {
  [ -z "${TRIBONACCI_AGENT:-}" ] || return 0
  if agent_answers; then
    TRIBONACCI_AGENT=caller
  else
    TRIBONACCI_AGENT=ours-$$
  fi
  export TRIBONACCI_AGENT
}

end_own_agent() {
  [ "${TRIBONACCI_AGENT:-}" = "ours-$$" ] || return 0
  gpgconf --kill gpg-agent 2>/dev/null || true
  for _ in $(seq 50); do  # until it has gone: gpgconf only asks it to
    agent_answers || return 0
    sleep 0.1
  done
}
