# Sourced by the legs that need a fresh Debian system, 12 (bookworm) or 13 (trixie): made by
# mmdebstrap in unshare mode, as an ordinary user whose /etc/subuid and /etc/subgid hold a
# range, from the archive this machine's apt uses, with the release's -updates and -security
# suites. In its user namespaces nothing can reach the machine's mounts, files or processes;
# run as root, mmdebstrap makes none, and debian_tool gives each tool a mount namespace of
# its own.
#
#   debian_tool COMMAND [ARG...]
#                              runs a Debian tool that makes systems (mmdebstrap, sbuild,
#                              autopkgtest) so that nothing it mounts or unmounts reaches the
#                              caller's mounts
#   tools_tmpdir DIR           makes DIR/tmp the TMPDIR where the tools unpack their systems
#   system_tarball RELEASE     prints the build system that sbuild and autopkgtest's unshare
#                              backend take, RELEASE-amd64.tar in systems/ of the project's
#                              own cache (TRIBONACCI_CACHE, by default ~/.cache/tribonacci,
#                              under XDG_CACHE_HOME when that is set): made
#                              anew by mmdebstrap when it is older than a day, or is not the
#                              file this script made there (its SHA-256 and its release
#                              checked before it is used)
#   in_fresh_system RELEASE [--include PKG[,PKG...]] [--in HOST PATH]... [--out PATH HOST]...
#       -- COMMAND [ARG...]
#                              runs COMMAND as root in a fresh system, mmdebstrap's apt
#                              variant (and the packages named), with the folder HOST copied
#                              in as PATH first and PATH copied out into the folder HOST
#                              after; the system is gone when it returns COMMAND's status
#                              (mmdebstrap's, 0 or not)
#   in_toto DIR SIGNER [KEY...] -- COMMAND [ARG...]
#                              runs an in-toto COMMAND (in-toto 1.3.1: Debian 12 has it, 13
#                              none) in folder DIR, in a fresh Debian 12 system, with a
#                              GNUPGHOME there holding the secret key of fingerprint SIGNER
#                              and the public KEYs, exported from the caller's (SIGNER's must
#                              sign without a passphrase); DIR is copied in and back out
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

debian_tool() {
  # As root, mmdebstrap makes no user namespace (sbuild and autopkgtest map root's range), and
  # under shared propagation (systemd's default for the whole machine) its unmounts of a
  # system's /sys would reach the caller's own; all three kept from it alike. As a user, the
  # user namespace they make turns the mounts it copies into slaves.
  if [ "$(id -u)" -eq 0 ]; then
    unshare --mount --propagation private -- "$@"
  else
    "$@"
  fi
}

tools_tmpdir() {
  mkdir -p "$1/tmp"
  # The ids of the user's range, which own what the tools unpack, must pass through.
  chmod 711 "$1" "$1/tmp"
  export TMPDIR=$1/tmp
}

# True when file $1 is a system tarball of Debian release $2 that system_tarball made: the
# user's own file, not a link, whose SHA-256 is the one written beside it when it was made,
# and which holds that release's os-release.
usable_system() {
  local codename
  [ -f "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] && [ -f "$1.sha256" ] || return 1
  [ "$(sha256sum <"$1" | cut -d' ' -f1)" = "$(cat "$1.sha256")" ] || return 1
  codename=$(tar -xOf "$1" ./usr/lib/os-release 2>/dev/null | sed -n 's/^VERSION_CODENAME=//p') ||
    return 1
  [ "$codename" = "$2" ]
}

system_tarball() {
  local cache=${TRIBONACCI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tribonacci}/systems tarball
  tarball=$cache/$1-amd64.tar
  mkdir -p "$cache"
  chmod 700 "$cache"
  # One maker at a time: a caller that waited for the lock takes the system just made. Made
  # under another name and renamed when whole, so that no run takes a part of one. Each step
  # chained: set -e does not hold in a subshell that || tests.
  (
    flock 9 || exit 1
    if usable_system "$tarball" "$1" && [ -n "$(find "$tarball" -newermt '-1 day')" ]; then
      exit 0
    fi
    # A part that a maker killed left: none is being made while the lock is held.
    rm -f "$cache/.$1-amd64."*.tar "$cache/.$1-amd64."*.tar.sha256
    part=$(mktemp --suffix=.tar "$cache/.$1-amd64.XXXXXX") || exit 1
    trap 'rm -f "$part" "$part.sha256"' EXIT
    mapfile -t sources < <(debian_sources "$1")
    # The lock's descriptor not passed on: Debian 13's apt, in mmdebstrap, fails with it.
    debian_tool mmdebstrap --quiet --mode=unshare --variant=buildd "$1" "$part" "${sources[@]}" \
      9>&- >&2 &&
      sha256sum <"$part" | cut -d' ' -f1 >"$part.sha256" &&
      mv -f "$part.sha256" "$tarball.sha256" &&
      mv -f "$part" "$tarball" &&
      usable_system "$tarball" "$1"
  ) 9>"$cache/.$1-amd64.lock" ||
    { echo "mmdebstrap could not make the Debian $1 system $tarball" >&2; return 1; }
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
  TRIBONACCI_COMMAND=$(printf '%q ' "$@") debian_tool mmdebstrap --quiet --mode=unshare --variant=apt \
    "${include[@]}" "${before[@]}" \
    --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -c "$TRIBONACCI_COMMAND"' \
    "${after[@]}" "$release" /dev/null "${sources[@]}"
}

in_toto() {
  local dir=$1 keys=() tmp status=0
  shift
  while [ "$1" != -- ]; do keys+=("$1!"); shift; done
  shift
  tmp=$(mktemp -d)
  gpg --batch --quiet --export-secret-keys "${keys[0]}" >"$tmp/secret.gpg"
  if [ ! -s "$tmp/secret.gpg" ]; then
    rm -rf "$tmp"
    echo "in_toto: GNUPGHOME holds no secret key ${keys[0]}" >&2
    return 1
  fi
  if [ ${#keys[@]} -gt 1 ]; then gpg --batch --quiet --export "${keys[@]:1}" >>"$tmp/secret.gpg"; fi
  # shellcheck disable=SC2016
  in_fresh_system bookworm --include in-toto,gnupg --in "$tmp" /srv/keys --in "$dir" /srv/dir \
    --out /srv/dir "$dir" -- bash -c 'set -euo pipefail
      export GNUPGHOME=/srv/gnupg
      mkdir -m 700 "$GNUPGHOME"
      trap "gpgconf --kill all" EXIT
      gpg --batch --quiet --import /srv/keys/secret.gpg 2>/dev/null
      rm -r /srv/keys
      cd /srv/dir
      "$@"' in-toto "$@" || status=$?
  rm -rf "$tmp"
  return "$status"
}
