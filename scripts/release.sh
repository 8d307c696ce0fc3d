#!/usr/bin/env bash
# Builds every release artifact from this tree into DIR (default dist/ in the tree), by the
# formats' own tools, in these steps:
#
#   1. the version and the time every artifact carries: debian/changelog's newest entry's,
#      as Debian's own tools take them (a test keeps project(VERSION) the same; a
#      SOURCE_DATE_EPOCH of the caller's comes first)
#   2. a copy of the source in a work folder of its own: the last commit's tracked files
#   3. for each target of packaging/targets.tsv, what it ships, from its release preset,
#      configured afresh:
#        tribonacci_<version>_<arch>.deb          dpkg-buildpackage -Ppkg.tribonacci.static
#        tribonacci-<version>-Linux-<machine>.tar.gz  cmake --install, GNU tar, gzip -n
#        tribonacci-<version>-win32.zip           cmake --install, zip -X, strip-nondeterminism
#      and beside each its bill of materials, <artifact>.cdx.json (packaging/sbom.py), from
#      the build's one scan of its link map (linked.json), as the notices inside are
#   4. the source, tribonacci-<version>.tar.gz: git archive of the last commit (in a checkout)
#   5. SHA256SUMS
#   6. with TRIBONACCI_SIGNING_KEY, a key's fingerprint in the caller's GNUPGHOME (gpg): its
#      detached signature SHA256SUMS.asc, verified at once, the public key beside it as
#      tribonacci-release-key.asc (armoured) and .gpg, and apt/, an apt repository of the
#      .debs signed by it (scripts/apt-repository.sh); without, the script says the release
#      is unsigned. No key material but the public key is written anywhere.
#
# A tarball holds the very program that the .deb of its machine does. Two runs of one commit
# give the same bytes, from a checkout or from its source tarball, whoever runs them with
# whatever umask and locale, and so does dpkg-buildpackage with that profile alone.
#
# It refuses a checkout with uncommitted changes to tracked files, since the source tarball
# holds the last commit: --allow-dirty builds the tree as it is, for trying things. DIR must
# be new, empty, or an earlier output of this script; the script deletes nothing else. It
# works in a folder of its own, build-dist.*/ in the tree, removed at the end (kept after a
# failure, for its logs), and holds a lock on DIR, so that two releases never mix.
#
#   scripts/release.sh [--allow-dirty] [DIR]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export LC_ALL=C  # one order of the files in SHA256SUMS, whatever the builder's locale

# True for the name of a file this script writes into DIR.
is_output() {
  case "$1" in
    SHA256SUMS | SHA256SUMS.asc | tribonacci-release-key.asc | tribonacci-release-key.gpg) ;;
    tribonacci_*.deb | tribonacci-*.tar.gz | tribonacci-*.zip | *.cdx.json) ;;
    *) return 1 ;;
  esac
}

# True for the name of a file this script writes into DIR/apt/.
is_repository_output() {
  case "$1" in
    Packages | Packages.gz | Release | InRelease | Release.gpg | tribonacci_*.deb) ;;
    *) return 1 ;;
  esac
}

# Stops the script with a message.
die() {
  echo "release.sh: $*" >&2
  exit 1
}

# Stops the script with a message that names a log in the work folder, which is kept.
die_see() {
  failed=1
  die "$@"
}

# Fails unless directory $1 (named $2 to the user) is absent or holds only what an earlier
# run wrote.
check_output_dir() {
  local entry
  [ -e "$1" ] || return 0
  [ -d "$1" ] && [ ! -L "$1" ] || die "$2 is not a directory; name a new or empty one"
  while IFS= read -r -d '' entry; do
    if [ "$entry" = "$1/apt" ] && [ -d "$entry" ] && [ ! -L "$entry" ]; then
      check_repository_dir "$entry" "$2"
    elif [ -L "$entry" ] || [ ! -f "$entry" ] || ! is_output "${entry##*/}"; then
      die "refusing to write into $2: it holds ${entry##*/}, which this script does not" \
        "make; name a new or empty directory, or an earlier release output"
    fi
  done < <(find "$1" -mindepth 1 -maxdepth 1 -print0)
}

# Fails unless the apt repository folder $1 of DIR (named $2) holds only what a run wrote.
check_repository_dir() {
  local entry
  while IFS= read -r -d '' entry; do
    if [ -L "$entry" ] || [ ! -f "$entry" ] || ! is_repository_output "${entry##*/}"; then
      die "refusing to write into $2: its apt/ holds ${entry##*/}, which this script does" \
        "not make; name a new or empty directory, or an earlier release output"
    fi
  done < <(find "$1" -mindepth 1 -maxdepth 1 -print0)
}

# Configures and builds release preset $1 in the source copy, logging to the work folder.
build() {
  (cd "$src" && cmake --preset "$1" && cmake --build --preset "$1") >"$work/$1.log" 2>&1 ||
    die_see "the $1 build fails: see $work/$1.log"
}

# Builds the upstream static .deb of Debian architecture $1 in the source copy, into the work
# folder; its Build-Depends must be installed.
deb() {
  local cross=()
  [ "$1" = "$(dpkg --print-architecture)" ] || cross=(-a"$1")
  (cd "$src" && dpkg-buildpackage -b -us -uc -nc -Ppkg.tribonacci.static "${cross[@]}" &&
    dh_clean) >"$work/deb-$1.log" 2>&1 || die_see "dpkg-buildpackage for $1 fails: see $work/deb-$1.log"
}

# Writes the gzipped tarball $1 of folder $2's folder $3, in a fixed order, owned by root.
tarball() {
  tar -C "$2" --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=rX \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$3" | gzip -9n >"$1"
}

# Writes the zip $1 of the files in folder $2, in a fixed order, with no owners or extra
# time stamps, every time SOURCE_DATE_EPOCH's.
zipped() {
  (cd "$2" && find . -type f -printf '%P\n' | sort | TZ=UTC zip -X -D -q "$1" -@)
  strip-nondeterminism --type zip --timestamp "$SOURCE_DATE_EPOCH" "$1" >/dev/null
}

# Writes the bill of materials of artifact $1 in DIR, which ships program $2 of build $3.
bill() {
  python3 packaging/sbom.py --scan "$3/linked.json" --artifact "$1" --program "$2" \
    --version "$version" --epoch "$SOURCE_DATE_EPOCH" --output "$out/$1.cdx.json"
}

allow_dirty=false
if [ "${1:-}" = --allow-dirty ]; then
  allow_dirty=true
  shift
fi
umask 022
tree=$(cd "$(dirname "$0")/.." && pwd)
out=$tree/dist
if [ $# -gt 0 ]; then out=$(realpath -m -s -- "$1"); fi  # as the caller named it, a symlink too
check_output_dir "$out" "${1:-dist}"
mkdir -p "$out"
exec {lock}<"$out"
flock -n "$lock" || die "another release is writing into ${1:-dist}"
cd "$tree"
source scripts/targets.sh
work=$(mktemp -d "$tree/build-dist.XXXXXX")
trap 'if [ $? -ne 0 ] && [ -n "${failed:-}" ]; then :; else rm -rf "$work"; fi' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
src=$work/src
mkdir -p "$src" "$work/stage"

# 1. The version and the time.
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l debian/changelog -S Timestamp)}
export SOURCE_DATE_EPOCH TZ=UTC

# 2. The source, as committed (or, with --allow-dirty, as it is).
if [ -e .git ]; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    $allow_dirty || die "the tree has uncommitted changes, and the source tarball would not" \
      "hold what the programs are built from: commit them, or pass --allow-dirty to try things"
    echo "release.sh: warning: uncommitted changes: the source tarball holds the last commit," \
      "the other artifacts this tree" >&2
  fi
  snapshot=$(git stash create)  # the tree as it is, without touching it; empty when clean
  git archive --format=tar "${snapshot:-HEAD}" | tar -x -C "$src"
else
  tar -c --exclude='./build*' --exclude=./dist . | tar -x -C "$src"
fi
find "$out" -mindepth 1 -maxdepth 1 -type f -delete  # only earlier outputs, checked above
rm -rf "$out/apt"

# 3. Each target's artifacts, each with its bill of materials.
for target in "${targets[@]}"; do
  build=$src/build-${target_release[$target]}
  for ships in ${target_ships[$target]}; do
    case "$ships" in
      -) ;;
      deb)
        artifact=tribonacci_${version}_$target.deb
        deb "$target" && mv "$work/$artifact" "$out/"
        bill "$artifact" "$build/tribonacci" "$build" ;;
      tarball:*)
        artifact=tribonacci-$version-Linux-${ships#tarball:}.tar.gz
        [ -e "$build" ] || build "${target_release[$target]}"
        cmake --install "$build" --prefix "$work/stage/${artifact%.tar.gz}" >/dev/null
        tarball "$out/$artifact" "$work/stage" "${artifact%.tar.gz}"
        bill "$artifact" "$work/stage/${artifact%.tar.gz}/bin/tribonacci" "$build" ;;
      zip)
        artifact=tribonacci-$version-$target.zip
        build "${target_release[$target]}"
        cmake --install "$build" --prefix "$work/stage/${artifact%.zip}" >/dev/null
        zipped "$out/$artifact" "$work/stage/${artifact%.zip}"
        bill "$artifact" "$work/stage/${artifact%.zip}/tribonacci.exe" "$build" ;;
      *) die "packaging/targets.tsv: $target ships '$ships', which this script does not make" ;;
    esac
  done
done

# 4. The source tarball.
if [ -e .git ]; then
  git archive --format=tar --prefix="tribonacci-$version/" HEAD |
    gzip -9n >"$out/tribonacci-$version.tar.gz"
fi

# 5. The checksums.
cd "$out"
sha256sum -- * >SHA256SUMS
cat SHA256SUMS

# 6. The signature, the key and the apt repository.
if [ -z "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  echo "release.sh: unsigned: TRIBONACCI_SIGNING_KEY names no key, so SHA256SUMS has no" \
    "signature and there is no apt repository"
  exit 0
fi
gpg --batch --yes --local-user "$TRIBONACCI_SIGNING_KEY" --armor --detach-sign \
  --output SHA256SUMS.asc SHA256SUMS
gpg --batch --yes --export "$TRIBONACCI_SIGNING_KEY" >tribonacci-release-key.gpg
gpg --batch --yes --armor --export "$TRIBONACCI_SIGNING_KEY" >tribonacci-release-key.asc
gpgv --keyring "$out/tribonacci-release-key.gpg" SHA256SUMS.asc SHA256SUMS 2>/dev/null ||
  die "SHA256SUMS.asc does not verify with the key $TRIBONACCI_SIGNING_KEY exports"
"$tree/scripts/apt-repository.sh" apt tribonacci_*.deb
gpgv --keyring "$out/tribonacci-release-key.gpg" apt/InRelease 2>/dev/null ||
  die "apt/InRelease does not verify with the key $TRIBONACCI_SIGNING_KEY exports"
echo "release.sh: signed by $TRIBONACCI_SIGNING_KEY: SHA256SUMS.asc, tribonacci-release-key.asc" \
  "and .gpg, and the apt repository apt/"
