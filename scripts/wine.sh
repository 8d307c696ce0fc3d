# Sourced by the scripts that run the Windows program: one private, persistent wine session.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

# Starts one private, persistent wine session for the programs in directory $1 and warms it;
# stop_wine ends it.
start_wine() {
  WINEPREFIX=$(realpath -m -- "$1/wine")
  wine_session=$WINEPREFIX  # stop_wine ends this one, never a wine of the caller's
  export WINEPREFIX WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
  wineserver -p
  wine cmd /c exit
  # Without wine32 a 32-bit program does not run at all, and says nothing with WINEDEBUG=-all.
  local answer
  answer=$(echo 5 | wine "$1/tribonacci.exe" | tr -d '\r')
  if [ "$answer" != 13 ]; then
    echo "wine cannot run the 32-bit program (is wine32 installed?)" >&2
    exit 1
  fi
}

# Ends the wine session that start_wine started, if any, and removes the folder of its
# server's socket, which wine leaves in TMPDIR (wine-*/server-<device>-<inode of the prefix>).
stop_wine() {
  local server folder
  [ -n "${wine_session:-}" ] && [ "$wine_session" = "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] ||
    return 0
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  server=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
  for folder in "${TMPDIR:-/tmp}"/wine-*/; do
    [ ! -d "$folder$server" ] || { rm -rf "$folder$server"; rmdir "$folder" 2>/dev/null || true; }
  done
}
