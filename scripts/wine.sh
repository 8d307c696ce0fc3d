# Sourced by the scripts that run the Windows program: one private wine session, kept for as
# long as the script that starts it lives.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

# Starts one private wine session for the programs in directory $1 and warms it; stop_wine
# ends it. A program of the session's own, in this script's process group, reads a pipe that
# this shell holds: while it runs, the server keeps the session, and a run takes 0.07 s, not
# 1.2. When it ends (a KILL to the group; the pipe closed, by stop_wine or at this shell's
# exit) the server, which wine starts with no persistence, ends the programs wine starts for
# itself (services.exe, winedevice.exe, plugplay.exe, svchost.exe: each a session leader, out
# of reach of a signal to the group, and alive after a server that is killed), then itself.
start_wine() {
  # Debian 13's wine (10.0) crashes in wineboot whenever TMPDIR is set, whatever its value:
  # the session, and what the caller runs after start_wine, goes without, wine's socket folder
  # into /tmp, where stop_wine removes it.
  unset TMPDIR
  WINEPREFIX=$(realpath -m -- "$1/wine")
  wine_session=$WINEPREFIX  # stop_wine ends this one, never a wine of the caller's
  export WINEPREFIX WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  # fontconfig's cache beside the prefix, not in HOME.
  export XDG_CACHE_HOME=$WINEPREFIX-cache
  # Debian 13's wine now and then dies by a signal while it makes a prefix: once more, afresh.
  if ! wine wineboot --init >/dev/null 2>&1; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
  fi
  wineserver -w
  exec {wine_keeper}> >(exec wine cmd /c "set /p line=" >/dev/null 2>&1)
  wine cmd /c exit {wine_keeper}>&-  # a server it starts holds no end of that pipe
  # Without wine32 a 32-bit program does not run at all, and says nothing with WINEDEBUG=-all.
  local answer
  answer=$(echo 5 | wine "$1/tribonacci.exe" | tr -d '\r')
  if [ "$answer" != 13 ]; then
    echo "wine cannot run the 32-bit program (is wine32 installed?)" >&2
    exit 1
  fi
}

# Prints the folders of the socket of the server of wine prefix $1 (made by wine in
# ${TMPDIR:-/tmp}/wine-*/, named server-<device>-<inode of the prefix>), one a line.
wine_server_dirs() {
  local server folder
  [ -d "$1" ] || return 0
  server=server-$(stat -c %D "$1")-$(printf %x "$(stat -c %i "$1")")
  for folder in "${TMPDIR:-/tmp}"/wine-*/; do
    [ ! -d "$folder$server" ] || echo "$folder$server"
  done
}

# Ends the wine session that start_wine started, if any, and removes the folder of its
# server's socket, which wine leaves behind.
stop_wine() {
  local folder
  [ -n "${wine_session:-}" ] && [ "$wine_session" = "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] ||
    return 0
  [ -z "${wine_keeper:-}" ] || { exec {wine_keeper}>&-; wine_keeper=; }
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  for folder in $(wine_server_dirs "$WINEPREFIX"); do
    rm -rf "$folder"
    rmdir "${folder%/*}" 2>/dev/null || true
  done
}
