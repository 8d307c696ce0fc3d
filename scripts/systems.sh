# Sourced by the legs that need a fresh Debian system, 12 (bookworm) or 13 (trixie): made by
# mmdebstrap in unshare mode, as an ordinary user whose /etc/subuid and /etc/subgid hold a
# range, from the archive this machine's apt uses, with the release's -updates and -security
# suites. In its user namespaces nothing can reach the machine's mounts, files or processes.
#
#   system_tarball RELEASE     prints ~/.cache/sbuild/RELEASE-amd64.tar, the build system
#                              that sbuild and autopkgtest's unshare backend take, made anew
#                              by mmdebstrap when it is not the user's own file of the last day
#   in_fresh_system RELEASE [--include PKG[,PKG...]] [--in HOST PATH]... [--out PATH HOST]...
#       -- COMMAND [ARG...]
#                              runs COMMAND as root in a fresh system, mmdebstrap's apt
#                              variant (and the packages named), with the folder HOST copied
#                              in as PATH first and PATH copied out into the folder HOST
#                              after; the system is gone when it returns COMMAND's status
#                              (mmdebstrap's, 0 or not)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

# Prints the deb lines of Debian release $1 and its -updates and -security suites, from the
# archives this machine's apt uses, as mmdebstrap takes them.
debian_sources() {
  local targets archive security
  targets=$(apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)')
  local here
  here=$(. /etc/os-release && echo "$VERSION_CODENAME")
  archive=$(awk -v r="$here" '$1 == "deb" && $2 == r && $3 ~ /^https?:/ { print $3; exit }' \
    <<<"$targets")
  security=$(awk -v r="$here-security" '$1 == "deb" && $2 == r && $3 ~ /^https?:/ {
    print $3; exit }' <<<"$targets")
  echo "deb ${archive:-http://deb.debian.org/debian/} $1 main"
  echo "deb ${archive:-http://deb.debian.org/debian/} $1-updates main"
  echo "deb ${security:-http://deb.debian.org/debian-security/} $1-security main"
}

system_tarball() {
  local cache=$HOME/.cache/sbuild tarball fresh
  tarball=$cache/$1-amd64.tar
  if [ -f "$tarball" ] && [ ! -L "$tarball" ] && [ -O "$tarball" ]; then
    fresh=$(find "$tarball" -newermt '-1 day')
    if [ -n "$fresh" ]; then
      echo "$tarball"
      return
    fi
  fi
  mkdir -p "$cache"
  # Made under another name and renamed when whole, so that no run takes a part of one.
  (
    part=$(mktemp --suffix=.tar "$cache/.$1-amd64.XXXXXX")
    trap 'rm -f "$part"' EXIT
    mapfile -t sources < <(debian_sources "$1")
    mmdebstrap --quiet --mode=unshare --variant=buildd "$1" "$part" "${sources[@]}" >&2 &&
      mv -f "$part" "$tarball"
  ) || { echo "mmdebstrap could not make the Debian $1 system $tarball" >&2; return 1; }
  echo "$tarball"
}

in_fresh_system() {
  local release=$1 before=() after=() include=() sources
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case "$1" in
      --include)
        include=(--include="$2")
        shift 2 ;;
      --in)
        before+=(--customize-hook="mkdir -p \"\$1\"$(printf %q "$3")"
          --customize-hook="sync-in $(printf %q "$2") $(printf %q "$3")")
        shift 3 ;;
      --out)
        after+=(--customize-hook="sync-out $(printf %q "$2") $(printf %q "$3")")
        shift 3 ;;
      *)
        echo "in_fresh_system: no option $1" >&2
        return 2 ;;
    esac
  done
  shift
  mapfile -t sources < <(debian_sources "$release")
  # The command reaches the hook through the environment, as one word, quoted for bash.
  TRIBONACCI_COMMAND=$(printf '%q ' "$@") mmdebstrap --quiet --mode=unshare --variant=apt \
    "${include[@]}" "${before[@]}" \
    --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -c "$TRIBONACCI_COMMAND"' \
    "${after[@]}" "$release" /dev/null "${sources[@]}"
}
