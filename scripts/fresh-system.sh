#!/usr/bin/env bash
# Runs a command as root in a fresh minimal Debian system, made in a folder of its own and
# removed afterwards, so that the machine it runs on is left as it was found.
#
#   scripts/fresh-system.sh [OPTION...] RELEASE DIR COMMAND [ARG...]
#
#   RELEASE         bookworm (Debian 12) or trixie (Debian 13)
#   DIR             where the system goes: a new folder, or an empty one; refused otherwise.
#                   The system is removed afterwards (an empty DIR is left empty).
#   --ro HOST:PATH  the file or folder HOST, seen read-only at PATH in the system
#   --rw HOST:PATH  the same, writable
#   --env NAME      NAME passed into the system with this environment's value, when set
#   --cache FOLDER  where pristine systems are kept, one a release and day, so that the
#                   next system of the day is unpacked, not downloaded (default
#                   build-systems/ in the tree)
#
# The system is debootstrap's minbase from the archive this machine's apt uses, with the
# release's -updates and -security suites, this machine's name servers and certificate
# authorities. COMMAND runs in it through chroot, in mount and PID namespaces of the script's
# own: /proc, /dev, /sys and the --ro and --rw folders are mounted there only, so that no
# mount is made or unmounted outside, whatever the machine's mount propagation, and every
# process in the system ends when the namespace does. On INT, TERM or HUP the namespace is
# ended, the folder removed, and the script dies by the signal it got, so that a caller
# never takes an interrupted run for a passed one. Exits with COMMAND's status. Needs root.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)

# Stops the script with a message.
die() {
  echo "fresh-system: $*" >&2
  exit 1
}

# Prints the usage and stops.
usage() {
  echo "usage: $0 [--ro HOST:PATH] [--rw HOST:PATH] [--env NAME] [--cache FOLDER]" \
    "bookworm|trixie DIR COMMAND [ARG...]" >&2
  exit 2
}

# Inside the namespaces: makes the system in $root from the cached tarball $base (or makes
# that first), then mounts what it needs and runs the command in it. Arguments: the binds
# (--ro/--rw HOST:PATH pairs), --, the environment (NAME=VALUE), --, the command.
inside() {
  local binds=() environment=() kind host path
  while [ "$1" != -- ]; do binds+=("$1" "$2"); shift 2; done
  shift
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  if [ ! -f "$base" ]; then
    local log
    log=$(debootstrap --variant=minbase "$release" "$root" "$archive" 2>&1) || {
      printf '%s\n' "$log" | tail -n 30 >&2
      die "debootstrap of $release from $archive fails"
    }
    mkdir -p "$(dirname "$base")"
    tar --numeric-owner -C "$root" -cf "$part" . && mv "$part" "$base"
    find "$(dirname "$base")" -maxdepth 1 -name "$release-*.tar" ! -name "${base##*/}" -delete
  else
    tar --numeric-owner -xpf "$base" -C "$root"
  fi
  rm -f "$root/etc/apt/sources.list"
  printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' \
    "$archive" "$release" "$release" >"$root/etc/apt/sources.list.d/debian.sources"
  if [ -n "$security" ]; then
    printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' \
      "$security" "$release" >>"$root/etc/apt/sources.list.d/debian.sources"
  fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # This machine's own certificate authorities (as for a TLS-inspecting proxy), which the
  # system's ca-certificates takes in when it is installed there.
  if [ -d /usr/local/share/ca-certificates ]; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
  fi
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  set -- "${binds[@]}" -- "$@"
  while [ "$1" != -- ]; do
    kind=$1 host=${2%%:*} path=$root/${2#*:}
    shift 2
    if [ -d "$host" ]; then mkdir -p "$path"; else mkdir -p "$(dirname "$path")" && touch "$path"; fi
    mount --bind "$host" "$path"
    [ "$kind" = --rw ] || mount -o remount,bind,ro "$path"
  done
  shift
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "${environment[@]}" "$@"
}

# Prints the pids of the processes whose root directory is $root or inside it.
rooted_here() {
  local proc link
  for proc in /proc/[0-9]*; do
    link=$(readlink "$proc/root" 2>/dev/null) || continue
    [[ $link != "$root" && $link != "$root"/* ]] || echo "${proc#/proc/}"
  done
}

# Ends the namespace and every process in it, then removes the system, unless something is
# still mounted under it or running in it, which it reports instead.
clean_up() {
  local left mounts tries
  if [ -n "${ns:-}" ] && kill -0 "$ns" 2>/dev/null; then
    # unshare ignores INT and TERM; its death makes --kill-child kill the namespace's init,
    # and with it every process in the namespace.
    kill -KILL "$ns" 2>/dev/null || true
    wait "$ns" 2>/dev/null || true
  fi
  for tries in $(seq 50); do
    left=$(rooted_here)
    [ -n "$left" ] || break
    [ "$tries" -lt 40 ] || kill -KILL $left 2>/dev/null || true
    sleep 0.2
  done
  [ -z "$left" ] || { echo "fresh-system: still running in $root: $left; not removing it" >&2; return 1; }
  mounts=$(findmnt -ln -o TARGET)  # -l, not -r, which writes a space as \x20
  mounts=$(awk -v r="$root" '$0 == r || index($0, r "/") == 1' <<<"$mounts")
  [ -z "$mounts" ] || { echo "fresh-system: mounted under $root: $mounts; not removing it" >&2; return 1; }
  [ -z "${part:-}" ] || rm -f "$part"
  if $made; then
    rm -rf --one-file-system "$root"
  else
    find "$root" -mindepth 1 -maxdepth 1 -exec rm -rf --one-file-system {} +
  fi
}

# On signal $1: ends and removes the system, then dies by that signal.
on_signal() {
  trap '' INT TERM HUP
  echo "fresh-system: $1: ending the system in $root" >&2
  clean_up || true
  trap - "$1" EXIT
  kill -"$1" $$
}

if [ "${1:-}" = --inside ]; then
  release=$2 root=$3 archive=$4 security=$5 base=$6 part=$7
  shift 7
  inside "$@"
  exit
fi

binds=() environment=() cache=$tree/build-systems
while [ $# -gt 0 ]; do
  case "$1" in
    --ro | --rw)
      [[ ${2:-} == ?*:/?* ]] || usage
      binds+=("$1" "$(realpath -- "${2%%:*}"):${2#*:}")
      shift 2
      ;;
    --env)
      [ -n "${2:-}" ] || usage
      [ -z "${!2+set}" ] || environment+=("$2=${!2}")
      shift 2
      ;;
    --cache)
      [ -n "${2:-}" ] || usage
      cache=$(realpath -m -- "$2")
      shift 2
      ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 3 ] || usage
release=$1
case "$release" in bookworm | trixie) ;; *) usage ;; esac
root=$(realpath -m -s -- "$2")  # a symlink is named, not followed, so that it is refused
shift 2
[ "$(id -u)" = 0 ] || die "needs root, to make and enter a system"

# The archive and the security archive of this machine's apt, for debootstrap.
. /etc/os-release
targets=$(apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)')
archive=$(awk -v r="$VERSION_CODENAME" '$1 == "deb" && $2 == r && $3 ~ /^https?:/ { print $3 }' \
  <<<"$targets")
archive=${archive%%$'\n'*}
security=$(awk -v r="$VERSION_CODENAME-security" '$1 == "deb" && $2 == r && $3 ~ /^https?:/ {
  print $3 }' <<<"$targets")
security=${security%%$'\n'*}
[ -n "$archive" ] || die "apt here has no http or https source of Debian $VERSION_CODENAME" \
  "(apt-get indextargets), which debootstrap needs"
[ -n "$security" ] || echo "fresh-system: no security archive in apt's sources: $release" \
  "without its -security suite" >&2
command -v debootstrap >/dev/null || die "needs debootstrap (apt-get install debootstrap)"

made=false
if [ -L "$root" ] || { [ -e "$root" ] && [ ! -d "$root" ]; }; then
  die "$root is not a folder: name a new or empty one for the system"
elif [ -d "$root" ]; then
  [ -z "$(ls -A -- "$root")" ] || die "$root is not empty: name a new or empty folder for the system"
else
  mkdir -- "$root" || die "cannot make $root"
  made=true
fi
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP
trap 'clean_up' EXIT
# The pristine system of the day, and the part of it this run writes, which an interrupted
# run removes.
base=$cache/$release-$(date -u +%Y%m%d).tar
part=$base.part-$$
unshare --mount --pid --fork --kill-child --propagation slave -- "$BASH" "$0" --inside "$release" \
  "$root" "$archive" "$security" "$base" "$part" "${binds[@]}" -- "${environment[@]}" -- "$@" &
ns=$!
status=0
wait "$ns" || status=$?
ns=
trap - EXIT
clean_up || exit 1
exit "$status"
