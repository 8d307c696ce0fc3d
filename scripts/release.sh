#!/usr/bin/env bash
# Builds every release artifact from this tree into DIR (default dist/ in the tree), by the
# formats' own tools, in these steps:
#
#   1. a copy of the source in a work folder of its own in TMPDIR: the last commit's tracked
#      files (or, with --allow-dirty, the tree as it is)
#   2. for each target of packaging/targets.tsv, its release preset configured afresh and
#      built once; the build writes what a release of it names (release.tsv: the version,
#      project(VERSION); the maintainer, TRIBONACCI_MAINTAINER; and the artifacts of its
#      target) and what the release makes from it:
#        tribonacci_<version>_<arch>.deb          dpkg-deb, from the program as installed
#        tribonacci-<version>-Linux-<machine>.tar.gz  cmake --install, GNU tar, gzip -n
#        tribonacci-<version>-win32.zip           cmake --install, zip -X, strip-nondeterminism
#      and beside each its bill of materials, <artifact>.cdx.json (packaging/sbom.py), from
#      the build's one scan of its link map (linked.json), as the notices inside are; after
#      the first build, the facts that the source writes twice are checked against the
#      build's (tests/facts/): debian/changelog's and CHANGELOG.md's newest versions, the
#      targets' table with the presets and docs, debian/copyright with the licence and contact
#   3. the source, tribonacci-<version>.tar.gz: git archive of the last commit (in a
#      checkout), which leaves debian/ out; and Debian's source package of it, by dpkg-source:
#      tribonacci_<version>.orig.tar.gz (the same bytes), tribonacci_<debian version>.dsc and
#      .debian.tar.xz, the commit's debian/
#   4. with TRIBONACCI_SIGNING_KEY, the release key's full fingerprint (in the caller's
#      GNUPGHOME, for gpg; README's "Release key:" when README publishes one): that key
#      alone, exported minimal, and the keyring package that holds it (and beside it the keys
#      TRIBONACCI_KEYRING_KEYS names by fingerprint: the next key, or a revoked one),
#        tribonacci-archive-keyring_<version>_all.deb   dpkg-deb
#      and, with TRIBONACCI_REBUILDERS (the rebuilders' key fingerprints, in GNUPGHOME) and
#      TRIBONACCI_REBUILDER_THRESHOLD (how many must agree, 1 by default), the in-toto root
#      layout that apt-transport-in-toto checks each .deb against (packaging/layout.py, in
#      a fresh Debian 12 system: scripts/systems.sh's in_toto), signed by the release key
#      by in-toto-sign, and the rebuilders' keys, beside the release and in the keyring
#      package's /usr/share/tribonacci/:
#        tribonacci.layout  tribonacci-rebuilders.pgp
#   5. SHA256SUMS
#   6. with the key: SHA256SUMS.asc, its detached SHA-512 signature, and the key beside it as
#      tribonacci-release-key.asc (armoured) and .gpg, each checked to hold that one key;
#      and apt/, the apt repository of the .debs (scripts/apt-repository.sh, reprepro),
#      every signature verified at once (scripts/sign.sh). Without, the script says the
#      release is unsigned. No key material but the public key is written anywhere.
#   7. the finished set renamed into place as DIR, which must be new or empty
#
# A tarball and the .deb of its machine hold the very same program. Two runs of one commit
# give the same bytes, from a checkout or from its source tarball, whoever runs them with
# whatever umask and locale.
#
# It refuses a checkout with uncommitted changes to tracked files, since the source tarball
# holds the last commit: --allow-dirty builds the tree as it is, for trying things. All it
# makes is in its work folder until the end (its logs kept after a failure); a failed or
# interrupted run leaves DIR as it was. --source makes the source release alone (steps 1, 3,
# 5 and 7, unsigned, the facts checked by the first target's release preset configured);
# --check checks
# the facts alone, in the tree as it is (the lint leg).
#
#   scripts/release.sh [--allow-dirty] [--source] [DIR]
#   scripts/release.sh --check
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export LC_ALL=C  # one order of the files in SHA256SUMS, whatever the builder's locale

# Stops the script with a message.
die() {
  echo "release.sh: $*" >&2
  exit 1
}

# Configures and builds release preset $1 for target $2 in the source copy, logging to the
# work folder; with "configure" as $3, only configures.
build() {
  # In the background, waited for: a signal ends the script at once, not after the build.
  (cd "$src" && cmake --preset "$1" -DTRIBONACCI_TARGET="$2" &&
    if [ "${3:-}" != configure ]; then cmake --build --preset "$1"; fi) >"$work/$1.log" 2>&1 &
  wait $! || die "the $1 build fails: see $work/$1.log"
}

# Prints field $2 (version, maintainer, windows_minimum, windows_version, deb, tarball, zip) of
# the facts that build folder $1 wrote, one value a line.
fact() {
  awk -F '\t' -v field="$2" '$1 == field { print $2 }' "$1/release.tsv"
}

# Fails unless the facts that source tree $1 writes twice agree with those of build folder $2:
# CHANGELOG.md's newest entry with the version, README's oldest Windows with the build's, the
# targets' table with the presets, toolchain files and docs, the manual page with the
# program's messages and the packages' descriptions, and, given a debian/ folder $3, its
# changelog and copyright file with the version, licence and contact, and its test and
# description with the manual page.
check_facts() {
  local newest version windows stated
  version=$(fact "$2" version)
  newest=$(sed -n 's/^## \([^ ]*\).*/\1/p; T; q' "$1/CHANGELOG.md" 2>/dev/null || true)
  if [ "$newest" != "$version" ]; then
    echo "release.sh: CHANGELOG.md's newest entry is of ${newest:-no version}, but" \
      "project(VERSION) in CMakeLists.txt says $version: add its entry, saying what changed" \
      "and what the release holds" >&2
    return 1
  fi
  windows="Windows $(fact "$2" windows_minimum) ($(fact "$2" windows_version)) or later"
  stated=$(grep -oE 'Windows [A-Za-z0-9 ]+ \([0-9]+\.[0-9]+\) or later' "$1/README.md" | sort -u || true)
  if [ "$stated" != "$windows" ]; then
    echo "release.sh: README.md says '${stated//$'\n'/"', '"}' of the oldest Windows, but the" \
      "build, TRIBONACCI_WINDOWS_MINIMUM and _VERSION, says '$windows'" >&2
    return 1
  fi
  cmake -DSOURCE_DIR="$1" -P "$1/tests/facts/check_targets.cmake"
  cmake -DSOURCE_DIR="$1" ${3:+"-DDEBIAN_DIR=$3"} -P "$1/tests/facts/check_manual.cmake"
  [ -z "${3:-}" ] || cmake -DSOURCE_DIR="$1" -DDEBIAN_DIR="$3" -DVERSION="$version" \
    -DMAINTAINER="$(fact "$2" maintainer)" -P "$1/tests/facts/check_debian.cmake"
}

# Writes Debian's source package of the source tarball in DIR, with the debian/ folder of the
# work folder, by dpkg-source: that tarball as its .orig.tar.gz, and debian.tar.xz.
debian_source() {
  local folder=$work/debian-source
  mkdir "$folder"
  cp "$out/tribonacci-$version.tar.gz" "$folder/tribonacci_$version.orig.tar.gz"
  tar -xzf "$out/tribonacci-$version.tar.gz" -C "$folder"
  cp -r "$work/debian" "$folder/tribonacci-$version/debian"
  (cd "$folder" && dpkg-source -b "tribonacci-$version") >"$work/debian-source.log" 2>&1 ||
    die "dpkg-source fails: see $work/debian-source.log"
  mv "$folder"/tribonacci_*.dsc "$folder"/tribonacci_*.debian.tar.xz \
    "$folder/tribonacci_$version.orig.tar.gz" "$out/"
}

# Prints the size in KiB that folder $1 takes installed, as dpkg-gencontrol counts it: each
# file's size rounded up, and one for anything else.
installed_size() {
  find "$1" -printf '%y %s\n' |
    awk '{ size += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print size }'
}

# Writes the upstream .deb $1 of Debian architecture $2, for the target built in $3, with
# dpkg-deb: the program and its manual page as installed, the build's copyright file, lintian
# override and control fields, Built-Using from the build's scan, the upstream changelog as
# changelog.gz and a Debian changelog of this package as changelog.Debian.gz (Policy 12.7),
# every file dated SOURCE_DATE_EPOCH and owned by root.
deb() {
  local stage=$work/deb-$2 doc=$work/deb-$2/usr/share/doc/tribonacci maintainer
  DESTDIR=$stage cmake --install "$3" --prefix /usr >/dev/null
  rm "$doc/LICENSE" "$doc/NOTICES"
  gzip -9n <"$doc/CHANGELOG.md" >"$doc/changelog.gz"
  rm "$doc/CHANGELOG.md"
  install -m 644 "$3/copyright" "$doc/copyright"
  gzip -9n "$stage/usr/share/man/man1/tribonacci.1"
  maintainer=$(fact "$3" maintainer)
  printf 'tribonacci (%s) stable; urgency=medium\n\n  * %s\n\n -- %s  %s\n' "$version" \
    "Upstream release $version, for $2: the program of the release's $2 build." "$maintainer" \
    "$(date -u -R -d "@$SOURCE_DATE_EPOCH")" | gzip -9n >"$doc/changelog.Debian.gz"
  install -D -m 644 "$3/lintian-overrides" "$stage/usr/share/lintian/overrides/tribonacci"
  { cat "$3/control"
    echo "Architecture: $2"
    echo "Built-Using: $(cat "$3/built-using")"; } >"$work/control-$2"
  pack "$stage" "$work/control-$2" "$1"
}

# Writes the .deb $3 of the files staged in folder $1, with dpkg-deb: the control fields in
# file $2 and Installed-Size, and md5sums, every file dated SOURCE_DATE_EPOCH and owned by root.
pack() {
  local size
  size=$(installed_size "$1")
  mkdir "$1/DEBIAN"
  (cd "$1" && find usr -type f | sort | xargs md5sum) >"$1/DEBIAN/md5sums"
  { cat "$2"; echo "Installed-Size: $size"; } >"$1/DEBIAN/control"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$1" "$3" >/dev/null
}

# Writes the keyring package tribonacci-archive-keyring_<version>_all.deb into the staging
# folder: the release key (binary, as exported into the work folder) in /usr/share/keyrings/,
# which the apt source README gives names as its Signed-By, so that a key the releaser
# publishes in a later keyring package reaches its users with apt upgrade.
keyring_deb() {
  local name=tribonacci-archive-keyring stage=$work/keyring
  local doc=$work/keyring/usr/share/doc/tribonacci-archive-keyring
  install -D -m 644 "$work/key.gpg" "$stage/usr/share/keyrings/$name.gpg"
  if [ ${#rebuilders[@]} -gt 0 ]; then
    install -D -m 644 -t "$stage/usr/share/tribonacci" "$work/tribonacci.layout" \
      "$work/tribonacci-rebuilders.pgp"
  fi
  mkdir -p "$doc"
  { printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
    printf 'Upstream-Name: tribonacci\nUpstream-Contact: %s\n\n' "$maintainer"
    printf 'Files: *\nCopyright: %s\nLicense: Expat\n\nLicense: Expat\n' \
      "$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")"
    sed '1,/^Copyright /d' "$src/LICENSE" | sed '/./,$!d; s/^$/./; s/^/ /'; } >"$doc/copyright"
  { printf '%s (%s) stable; urgency=medium\n\n' "$name" "$version"
    printf '  * %s\n' "The key of tribonacci $version's release and apt repository:" "$key."
    [ ${#keyring_keys[@]} -eq 0 ] || printf '  * Beside it, the key %s.\n' "${keyring_keys[@]}"
    [ ${#rebuilders[@]} -eq 0 ] || printf '  * %s\n' "The in-toto layout of $threshold of the" \
      "rebuilders ${rebuilders[*]}."
    printf '\n -- %s  %s\n' "$maintainer" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"; } |
    gzip -9n >"$doc/changelog.gz"
  # Debian 12's apt takes a key file named .gpg or .asc.
  mkdir -p "$stage/usr/share/lintian/overrides"
  printf '%s: openpgp-file-has-implementation-specific-extension [usr/share/keyrings/%s.gpg]\n' \
    "$name" "$name" >"$stage/usr/share/lintian/overrides/$name"
  cat >"$work/control-keyring" <<CONTROL
Package: $name
Version: $version
Architecture: all
Maintainer: $maintainer
Section: misc
Priority: optional
Multi-Arch: foreign
Description: OpenPGP key of tribonacci's apt repository
 The key that signs the apt repository of tribonacci's releases, in
 /usr/share/keyrings/, which the repository's apt source names as its
 Signed-By. A new key, or the end of one, reaches apt with a new version
 of this package.
CONTROL
  pack "$stage" "$work/control-keyring" "$out/${name}_${version}_all.deb"
}

# Prints the release key's fingerprint that README.md ($1)'s "Release key:" line gives, in
# capitals and without spaces, nothing while it says none is published yet, and fails on
# anything else.
published_key() {
  local line
  line=$(sed -n 's/^ *Release key: *//p' "$1")
  [[ $line != "none published yet;"* ]] || return 0
  line=${line// /}
  [[ $line =~ ^[0-9A-Fa-f]{40}$ ]] ||
    die "README.md's \"Release key:\" line is '$line': neither a 40-hex fingerprint nor" \
      "\"none published yet; …\""
  echo "${line^^}"
}

# Fails unless TRIBONACCI_SIGNING_KEY is a key's full fingerprint, README's when README
# publishes one, whose secret key GNUPGHOME holds, and TRIBONACCI_KEYRING_KEYS full
# fingerprints of keys in GNUPGHOME; leaves the first in $key and the others in
# $keyring_keys, in capitals without spaces.
check_key() {
  local published fpr
  key=${TRIBONACCI_SIGNING_KEY// /}
  [[ $key =~ ^[0-9A-Fa-f]{40}$ ]] ||
    die "TRIBONACCI_SIGNING_KEY is '$TRIBONACCI_SIGNING_KEY', not a key's 40-hex fingerprint:" \
      "name the release key by its fingerprint, no user id or short id"
  key=${key^^}
  published=$(published_key "$tree/README.md")
  [ -z "$published" ] || [ "$published" = "$key" ] ||
    die "TRIBONACCI_SIGNING_KEY is $key, but README.md publishes the release key $published"
  read -r -a keyring_keys <<<"${TRIBONACCI_KEYRING_KEYS:-}"
  for fpr in "${keyring_keys[@]}"; do
    [[ $fpr =~ ^[0-9A-Fa-f]{40}$ ]] ||
      die "TRIBONACCI_KEYRING_KEYS holds '$fpr', not a key's 40-hex fingerprint"
  done
  keyring_keys=("${keyring_keys[@]^^}")
  gpg --batch --quiet --list-secret-keys "$key!" >/dev/null 2>&1 ||
    die "no secret key $key in GNUPGHOME (nor on a token it knows) to sign with"
  read -r -a rebuilders <<<"${TRIBONACCI_REBUILDERS:-}"
  threshold=${TRIBONACCI_REBUILDER_THRESHOLD:-1}
  for fpr in "${rebuilders[@]}"; do
    [[ $fpr =~ ^[0-9A-Fa-f]{40}$ ]] ||
      die "TRIBONACCI_REBUILDERS holds '$fpr', not a key's 40-hex fingerprint"
  done
  rebuilders=("${rebuilders[@]^^}")
  [ "$(printf '%s\n' "${rebuilders[@]}" | sort | uniq -d)" = "" ] ||
    die "TRIBONACCI_REBUILDERS names a rebuilder twice"
  [[ $threshold =~ ^[1-9][0-9]*$ ]] && { [ ${#rebuilders[@]} -eq 0 ] ||
    [ "$threshold" -le ${#rebuilders[@]} ]; } ||
    die "TRIBONACCI_REBUILDER_THRESHOLD is '$threshold': a count of rebuilders, 1 to" \
      "${#rebuilders[@]}"
  for fpr in "${keyring_keys[@]}" "${rebuilders[@]}"; do
    gpg --batch --quiet --list-keys "$fpr!" >/dev/null 2>&1 || die "no key $fpr in GNUPGHOME"
  done
}

# Writes tribonacci.layout, the in-toto root layout of the rebuilders' keys and threshold,
# signed by the release key (and checked), and tribonacci-rebuilders.pgp, their keys, into
# the work folder.
layout() {
  local fpr names=()
  for fpr in "${rebuilders[@]}"; do names+=("$fpr!"); done
  gpg --batch --quiet --export --export-options export-minimal "${names[@]}" \
    >"$work/tribonacci-rebuilders.pgp"
  [ "$(certificates "$work/tribonacci-rebuilders.pgp")" = \
    "$(printf '%s\n' "${rebuilders[@]}" | sort -u)" ] ||
    die "the rebuilders' keys are not just ${rebuilders[*]}"
  mkdir "$work/layout"
  cp "$src/packaging/layout.py" "$work/layout/"
  # shellcheck disable=SC2016
  (tools_tmpdir "$work/layout-tmp" && in_toto "$work/layout" "$key" "${rebuilders[@]}" -- \
    bash -c 'python3 layout.py unsigned.layout "${@:2}" &&
      in-toto-sign -f unsigned.layout --gpg "$1" -o tribonacci.layout &&
      in-toto-sign -f tribonacci.layout --gpg "$1" --verify' _ "$key" "$threshold" 365 \
    "${rebuilders[@]}") >"$work/layout.log" 2>&1 ||
    die "the in-toto layout could not be made: see $work/layout.log"
  mv "$work/layout/tribonacci.layout" "$work/"
  rm -rf "$work/layout" "$work/layout-tmp"
}

# Exports the release key alone, minimal, as tribonacci-release-key.gpg and .asc into folder
# $1, and fails unless each holds that one certificate and nothing else.
export_key() {
  local file
  gpg --batch --quiet --export --export-options export-minimal "$key!" >"$1/tribonacci-release-key.gpg"
  gpg --batch --quiet --armor --export --export-options export-minimal "$key!" \
    >"$1/tribonacci-release-key.asc"
  for file in "$1"/tribonacci-release-key.*; do
    [ "$(certificates "$file")" = "$key" ] ||
      die "${file##*/} does not hold the one key $key: is it in GNUPGHOME?"
  done
}

# Prints the fingerprints of the certificates in key file $1, one a line, sorted.
certificates() {
  gpg --batch --quiet --show-keys --with-colons "$1" 2>/dev/null |
    awk -F: '$1 == "pub" { primary = 1 } $1 == "fpr" && primary { print $10; primary = 0 }' |
    sort
}

# Exports into file $1 the release key and those of TRIBONACCI_KEYRING_KEYS, minimal, and
# fails unless it holds those and no other.
export_keyring() {
  local fpr names=()
  for fpr in "$key" "${keyring_keys[@]}"; do names+=("$fpr!"); done
  gpg --batch --quiet --export --export-options export-minimal "${names[@]}" >"$1"
  [ "$(certificates "$1")" = "$(printf '%s\n' "$key" "${keyring_keys[@]}" | sort -u)" ] ||
    die "the keyring does not hold just $key ${keyring_keys[*]}"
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

# Prints the usage.
usage() {
  echo "usage: $0 [--allow-dirty] [--source] [DIR] | --check" >&2
}

# Ends the gpg agent that the run started, and removes the work folder but its logs, which
# are kept after a failure or a signal; for the exit trap.
clean_up() {
  local status=$?
  end_own_agent
  [ -z "${staged:-}" ] || [ ! -d "$staged" ] || rm -rf "$staged"
  [ -z "${work:-}" ] || end_work "$work" "$status" release.sh
  exit "$status"
}

allow_dirty=false source_only=false
if [ "${1:-}" = --allow-dirty ]; then
  allow_dirty=true
  shift
fi
if [ "${1:-}" = --source ]; then
  source_only=true
  shift
fi
tree=$(cd "$(dirname "$0")/.." && pwd)
source "$tree/scripts/work.sh"
source "$tree/scripts/signing-agent.sh"
source "$tree/scripts/systems.sh"
rebuilders=()
work='' staged=''  # the exit trap's, never the caller's
trap clean_up EXIT
ends_with_signals
case "${1:-}" in
  --check)
    [ $# -eq 1 ] || { usage; exit 2; }
    work=$(mktemp -d)
    (cd "$tree" && cmake -S . -B "$work/facts" -DBUILD_TESTING=OFF -DTRIBONACCI_BENCHMARKS=OFF) \
      >"$work/facts.log" 2>&1 || die "configuring the tree fails: see $work/facts.log"
    check_facts "$tree" "$work/facts" "$tree/debian"
    echo "release.sh: the facts written twice agree"
    exit 0
    ;;
  -h | --help)
    usage
    exit 0
    ;;
esac
if [ $# -gt 1 ] || [[ ${1:-} == -* ]]; then
  usage
  exit 2
fi
umask 022
dir=$tree/dist
if [ $# -gt 0 ]; then absolute dir "$1" -m -s; fi  # as the caller named it, a symlink too
if [ -L "$dir" ] || { [ -e "$dir" ] && { [ ! -d "$dir" ] || [ -n "$(ls -A "$dir")" ]; }; }; then
  die "${1:-dist} is not a new or empty folder: name one, where the release is put when whole"
fi
if mountpoint -q "$dir"; then
  die "${1:-dist} is a mount point, which no folder can be renamed over: name a folder in it"
fi
if ! $source_only && [ -n "${TRIBONACCI_REBUILDERS:-}" ] && [ -z "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  die "TRIBONACCI_REBUILDERS names rebuilders, whose layout the release key signs: name it," \
    "TRIBONACCI_SIGNING_KEY"
fi
if ! $source_only && [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  note_agent
  check_key
fi
cd "$tree"
source scripts/targets.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-release.XXXXXX")
export TMPDIR=$work  # what the compilers and tools leave goes with the work folder
out=$work/dist
src=$work/src
mkdir -p "$src" "$work/stage" "$out"
chmod 755 "$out"

# 1. The source, as committed (or, with --allow-dirty, as it is).
if [ -e .git ]; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    $allow_dirty || die "the tree has uncommitted changes, and the source tarball would not" \
      "hold what the programs are built from: commit them, or pass --allow-dirty to try things"
    echo "release.sh: warning: uncommitted changes: the source tarball holds the last commit," \
      "the other artifacts this tree" >&2
  fi
  snapshot=$(git stash create)  # the tree as it is, without touching it; empty when clean
  git archive --format=tar "${snapshot:-HEAD}" | tar -x -C "$src"  # without debian/
  if git cat-file -e "${snapshot:-HEAD}:debian" 2>/dev/null; then
    git archive --format=tar --prefix=debian/ "${snapshot:-HEAD}:debian" | tar -x -C "$work"
  fi
else
  tar -c --exclude='./build*' --exclude=./dist --exclude=./debian . | tar -x -C "$src"
  if [ -d debian ]; then cp -r debian "$work/debian"; fi
fi
debian=
if [ -d "$work/debian" ]; then debian=$work/debian; fi
SOURCE_DATE_EPOCH=$(cmake -DPROJECT_SOURCE_DIR="$src" -P "$src/cmake/source_date.cmake")
[ -n "$SOURCE_DATE_EPOCH" ] || die "no time for the release: no commit, and no SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH TZ=UTC

# 2. Each target's artifacts, from one build, each with its bill of materials; the facts
# checked against the first build's.
checked=false
for target in "${targets[@]}"; do
  preset=${target_release[$target]}
  [ "$preset" != - ] || continue
  build=$src/build-$preset
  if $source_only; then build "$preset" "$target" configure; else build "$preset" "$target"; fi
  if ! $checked; then
    version=$(fact "$build" version)
    maintainer=$(fact "$build" maintainer)
    check_facts "$src" "$build" "$debian" >"$work/facts.log" 2>&1 ||
      { cat "$work/facts.log" >&2; die "the facts disagree"; }
    checked=true
  fi
  if $source_only; then break; fi
  for artifact in $(fact "$build" deb); do
    deb "$out/$artifact" "$target" "$build"
    bill "$artifact" "$build/tribonacci" "$build"
  done
  for artifact in $(fact "$build" tarball); do
    cmake --install "$build" --prefix "$work/stage/${artifact%.tar.gz}" >/dev/null
    tarball "$out/$artifact" "$work/stage" "${artifact%.tar.gz}"
    bill "$artifact" "$work/stage/${artifact%.tar.gz}/bin/tribonacci" "$build"
  done
  for artifact in $(fact "$build" zip); do
    cmake --install "$build" --prefix "$work/stage/${artifact%.zip}" >/dev/null
    zipped "$out/$artifact" "$work/stage/${artifact%.zip}"
    bill "$artifact" "$work/stage/${artifact%.zip}/tribonacci.exe" "$build"
  done
done

# 3. The source tarball, and Debian's source package of it.
if [ -e .git ]; then
  git archive --format=tar --prefix="tribonacci-$version/" HEAD |
    gzip -9n >"$out/tribonacci-$version.tar.gz"
  if [ -n "$debian" ]; then debian_source; fi
fi

# 4. With the release key, the keyring package.
if $source_only; then unset TRIBONACCI_SIGNING_KEY; fi
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  export_key "$work"
  export_keyring "$work/key.gpg"
  if [ ${#rebuilders[@]} -gt 0 ]; then
    layout
    cp "$work/tribonacci.layout" "$work/tribonacci-rebuilders.pgp" "$out/"
  fi
  keyring_deb
fi

# 5. The checksums.
(cd "$out" && sha256sum -- * >SHA256SUMS)  # the name expanded before the file is made
cat "$out/SHA256SUMS"

# 6. The signature, the key and the apt repository.
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  TRIBONACCI_SIGNING_KEY=$key scripts/sign.sh "$out/SHA256SUMS" "" "$out/SHA256SUMS.asc"
  cp "$work"/tribonacci-release-key.* "$out/"
  TRIBONACCI_SIGNING_KEY=$key scripts/apt-repository.sh "$out/apt" "$out"/*.deb
fi

# 7. The finished set renamed into place (over DIR if it is an empty folder); from another
# file system, copied beside DIR first.
parent=${dir%/*}  # not $(dirname): a folder's name may end in a newline
parent=${parent:-/}
mkdir -p "$parent"
if [ "$(stat -c %d "$out")" != "$(stat -c %d "$parent")" ]; then
  staged=$(mktemp -d "$parent/.${dir##*/}.new.XXXXXX")
  cp -a "$out/." "$staged/"
  chmod 755 "$staged"
  out=$staged
fi
mv -T "$out" "$dir"
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  echo "release.sh: signed by $key: SHA256SUMS.asc, tribonacci-release-key.asc and .gpg, the" \
    "keyring package, and the apt repository apt/"
else
  echo "release.sh: unsigned: TRIBONACCI_SIGNING_KEY names no key, so SHA256SUMS has no" \
    "signature and there is no apt repository"
fi
