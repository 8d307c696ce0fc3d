#!/usr/bin/env bash
# Builds every release artifact from this tree into DIR (default dist/ in the tree), with
# SHA256SUMS, by the formats' own tools:
#
#   tribonacci_<version>_<arch>.deb           dpkg-buildpackage and debhelper (debian/), for
#                                             amd64 natively, i386, arm64 and armhf with -a
#   tribonacci-<version>-Linux-<machine>.tar.gz  GNU tar and gzip, from cmake --install
#   tribonacci-<version>-win32.zip            zip, then strip-nondeterminism
#   tribonacci-<version>.tar.gz               the source: the last commit's tracked files
#                                             (made only in a git checkout)
#   <artifact>.cdx.json                       beside each binary artifact: its bill of
#                                             materials (CycloneDX 1.5)
#
# Which targets ship which artifacts is packaging/targets.tsv's; each target is built by its
# release preset (CMakePresets.json) in a copy of the source under build-dist/, configured
# afresh, so that no cache of an earlier build changes a release; a tarball holds the very
# program that the .deb of its machine does. Every time stamp in the artifacts is
# SOURCE_DATE_EPOCH, or else the time of the commit (which a source tarball carries in
# cmake/commit_time.cmake), so that two builds of one commit are byte for byte the same, from
# a checkout or from its source tarball, whoever builds them with whatever umask.
#
# It refuses a checkout with uncommitted changes to tracked files, since the source tarball
# holds the last commit: --allow-dirty builds the tree as it is, for trying things.
#
# DIR must be new, empty, or an earlier output of this script (artifacts and SHA256SUMS
# only); the script deletes nothing else, and refuses any other directory. It works in a
# folder of its own, build-dist.*/ in the tree, removed at the end (kept after a failure,
# for its logs), and holds a lock on DIR, so that two releases never mix.
#
#   scripts/release.sh [--allow-dirty] [DIR]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export LC_ALL=C  # one order of the files in SHA256SUMS, whatever the builder's locale

# True for a name this script writes into DIR.
is_output() {
  case "$1" in
    SHA256SUMS | tribonacci_*.deb | tribonacci-*.tar.gz | tribonacci-*.zip | *.cdx.json) return 0 ;;
    *) return 1 ;;
  esac
}

# Fails unless directory $1 (named $2 to the user) is absent or holds only what an earlier
# run wrote.
check_output_dir() {
  local entry
  [ -e "$1" ] || return 0
  if [ ! -d "$1" ] || [ -L "$1" ]; then
    echo "release.sh: $2 is not a directory; name a new or empty one" >&2
    exit 1
  fi
  while IFS= read -r -d '' entry; do
    if [ -L "$entry" ] || [ ! -f "$entry" ] || ! is_output "${entry##*/}"; then
      echo "release.sh: refusing to write into $2: it holds ${entry##*/}, which this" \
        "script does not make; name a new or empty directory, or an earlier release output" >&2
      exit 1
    fi
  done < <(find "$1" -mindepth 1 -maxdepth 1 -print0)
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

# Prints the targets of packaging/targets.tsv, one a line: target, preset, artifacts.
targets() {
  awk -F'\t' '!/^#/ && NF { print $1, $2, $7 }' packaging/targets.tsv
}

# Prints the value of cache variable $2 of build directory $1.
cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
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

# Builds the .deb of Debian architecture $1 in the source copy $src, into build-dist/.
deb() {
  local cross=()
  [ "$1" = "$(dpkg --print-architecture)" ] || cross=(-a"$1")
  (cd "$src" && dpkg-buildpackage -b -us -uc -nc -d "${cross[@]}" && dh_clean) \
    >"$work/deb-$1.log" 2>&1 || die_see "dpkg-buildpackage for $1 fails: see $work/deb-$1.log"
}

allow_dirty=false
if [ "${1:-}" = --allow-dirty ]; then
  allow_dirty=true
  shift
fi
umask 022
tree=$(cd "$(dirname "$0")/.." && pwd)
out=$tree/dist
if [ $# -gt 0 ]; then out=$(realpath -m -- "$1"); fi  # as the caller named it
check_output_dir "$out" "${1:-dist}"
mkdir -p "$out"
exec {lock}<"$out"
flock -n "$lock" || die "another release is writing into ${1:-dist}"

cd "$tree"
work=$(mktemp -d "$tree/build-dist.XXXXXX")
trap 'if [ $? -ne 0 ] && [ -n "${failed:-}" ]; then :; else rm -rf "$work"; fi' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
src=$work/src
mkdir -p "$src" "$work/stage"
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
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(cmake -DPROJECT_SOURCE_DIR="$tree" -P cmake/source_date.cmake)}
[ -n "$SOURCE_DATE_EPOCH" ] || die "no SOURCE_DATE_EPOCH, commit time or git log to date the release"
export SOURCE_DATE_EPOCH TZ=UTC
find "$out" -mindepth 1 -maxdepth 1 -type f -delete  # only earlier outputs, checked above

while read -r target preset ships; do
  build=$src/build-$preset
  if [[ $ships == *deb* ]]; then
    deb "$target"
  else
    (cd "$src" && cmake --preset "$preset" && cmake --build --preset "$preset") \
      >"$work/$preset.log" 2>&1 || die_see "the $preset build fails: see $work/$preset.log"
  fi
  version=$(cached "$build" CMAKE_PROJECT_VERSION)
  [ "$(dpkg-parsechangelog -l debian/changelog -S Version)" = "$version" ] ||
    die "debian/changelog does not start with version $version, as project(VERSION) says"
  # The release build names each artifact of its program by the bill of materials it writes.
  for bom in "$build"/sbom/*.cdx.json; do
    artifact=${bom##*/}
    artifact=${artifact%.cdx.json}
    case "$artifact" in
      *.deb) [[ $ships == *deb* ]] || continue
        mv "$work/$artifact" "$out/" ;;
      *.tar.gz) [[ $ships == *tarball* ]] || continue
        name=${artifact%.tar.gz}
        cmake --install "$build" --prefix "$work/stage/$name" >/dev/null
        tarball "$out/$artifact" "$work/stage" "$name" ;;
      *.zip) [[ $ships == *zip* ]] || continue
        cmake --install "$build" --prefix "$work/stage/${artifact%.zip}" >/dev/null
        zipped "$out/$artifact" "$work/stage/${artifact%.zip}" ;;
    esac
    cp "$bom" "$out/"
  done
done < <(targets)

if [ -e .git ]; then
  git archive --format=tar --prefix="tribonacci-$version/" HEAD |
    gzip -9n >"$out/tribonacci-$version.tar.gz"
fi
cd "$out"
sha256sum -- * >SHA256SUMS
cat SHA256SUMS
