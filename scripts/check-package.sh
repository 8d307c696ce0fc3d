#!/usr/bin/env bash
# Checks a release folder, as release.sh writes it, by using each artifact as a user would,
# against that release's own source tarball (its LICENSE, README, targets and test suite), so that a
# release made at one commit checks from any later one; on this machine, as an ordinary user:
#   - SHA256SUMS: it lists each file the release's targets table makes, with the source
#     tarball, Debian's source package and a signed release's keyring package (and its
#     in-toto layout and rebuilders' keys, where it has them), once, and no other, in the C
#     locale's order, and they check; DIR holds no other file;
#   - each .deb: control fields, file list, copyright file (cme), changelog, lintian
#     --pedantic, its program for the right machine, static and hardened (readelf), and run
#     (under qemu-user for ARM); the keyring package of a signed release: its fields, files,
#     lintian --pedantic, the release's key in it, and the release's layout and rebuilders'
#     keys, where it has them;
#   - the tarballs and the zip: their files, licence and notices with the right line ends, the
#     program run (the .exe under wine, the ARM one under qemu-user), a tarball's the very
#     program of its machine's .deb;
#   - each binary artifact's bill of materials: valid CycloneDX 1.5 (the CycloneDX library's
#     strict validator, from npm, pinned by scripts/package-lock.json), naming the program
#     inside by its SHA-256 and, as the .deb's Built-Using does, the runtime's source packages;
#   - the source tarball: one folder, without debian/, and README's test command passing in
#     it, unpacked into an empty folder; Debian's source package: that very tarball as its
#     .orig.tar.gz, and a debian/copyright that cme accepts.
# scripts/check-debian.sh builds and tests Debian's source package, and the .debs in
# Debian's systems; scripts/rebuilder.sh builds the folder again from its source tarball, and
# scripts/check-downloaded.sh installs it as README says, with apt-transport-in-toto too.
#
#   scripts/check-package.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
# shellcheck source=scripts/work.sh
source "$(dirname "$0")/work.sh"
dist=  # set by folder_argument
folder_argument dist "$@"
cd "$(dirname "$0")/.."
source scripts/wine.sh

# Stops the leg with a message.
die() {
  echo "package: $*" >&2
  exit 1
}

# Fails unless the command in the arguments answers 41773032 for the input 42.
answers_42() {
  local got
  got=$(echo 42 | "$@" | tr -d '\r')
  [ "$got" = 41773032 ] || die "$* answered '$got' for 42"
}

# Fails unless the ELF program $1 is stripped.
stripped_elf() {
  local sections
  sections=$(readelf -S "$1")
  if grep -q '\.symtab' <<<"$sections"; then die "$1 is not stripped"; fi
}

# Fails unless text file $1 has no line wider than 80 columns.
within_80() {
  local wide
  wide=$(tr -d '\r' <"$1" | awk 'length > 80 && !wide { wide = NR } END { if (wide) print wide }')
  [ -z "$wide" ] || die "$1: line $wide is wider than 80 columns"
}

# Fails unless text file $1 is ASCII, no wider than 80 columns, and every line of it ends as
# $2 says: lf or crlf.
line_ends() {
  local crs lines
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$1" && die "$1 is not plain ASCII"
  within_80 "$1"
  crs=$(tr -cd '\r' <"$1" | wc -c)
  lines=$(wc -l <"$1")
  case "$2" in
    lf) [ "$crs" -eq 0 ] || die "$1 has CR line ends" ;;
    crlf) [ "$crs" -eq "$lines" ] && [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] ||
      die "$1 does not end every line with CRLF" ;;
  esac
}

# Fails unless notices file $1 (line ends $2) starts with the project's licence and names the
# components in $3 (a list, one per line).
check_notices() {
  local component text
  line_ends "$1" "$2"
  text=$(tr -d '\r' <"$1")
  grep -qF 'Permission is hereby granted, free of charge' <<<"$(head -n 30 <<<"$text")" ||
    die "$1 does not start with the MIT licence"
  while IFS= read -r component; do
    grep -qxF "$component" <<<"$text" || die "$1 has no section '$component'"
  done <<<"$3"
}

# Fails unless the copyright file $1 of a .deb is DEP-5 as Debian's checker, cme, reads it,
# and names the components of Built-Using $2 with their versions.
check_copyright() {
  local use text
  cme check dpkg-copyright -file "$1" >"$work/cme.log" 2>&1 ||
    die "cme does not accept $1: $(cat "$work/cme.log")"
  grep -q '^Files: \*$' "$1" && grep -q '^License: Expat$' "$1" ||
    die "$1 does not say Expat (MIT)"
  text=$(tr -s '\n ' '  ' <"$1")
  for use in $(sed 's/ (= \([^)]*\))/=\1/g; s/,//g' <<<"$2"); do
    grep -qF "Debian source package ${use%%=*} ${use#*=}" <<<"$text" ||
      die "$1 does not name ${use%%=*} ${use#*=}, as Built-Using does"
  done
}

# Fails unless the ELF program $1 for Debian architecture $2 is hardened: static (no INTERP),
# full RELRO, and where the C library allows a static PIE, a PIE (type DYN) bound at once.
check_hardened() {
  local header segments dynamic
  header=$(readelf -hW "$1")
  segments=$(readelf -lW "$1")
  dynamic=$(readelf -dW "$1")
  if grep -q 'INTERP' <<<"$segments"; then die "$1 asks for a program interpreter: not static"; fi
  grep -q 'GNU_RELRO' <<<"$segments" || die "$1 has no GNU_RELRO segment"
  if [ "${target_pie[$2]}" = yes ]; then
    grep -q 'Type: *DYN' <<<"$header" || die "$1 is not position-independent"
    grep -Eq 'FLAGS_1.*Flags:.*\bNOW\b' <<<"$dynamic" && grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" ||
      die "$1 lacks PIE or NOW in FLAGS_1"
  fi
}

# Fails unless $1 is a static ELF program for Debian architecture $2, stripped, that answers
# 41773032 for 42 (under qemu-user on another machine).
check_program() {
  local described run=()
  described=$(file -b "$1")
  [[ $described =~ ${target_machine[$2]} && $described =~ (statically|static-pie)\ linked ]] ||
    die "$1 is not a static program for $2: $described"
  stripped_elf "$1"
  check_hardened "$1" "$2"
  [ "${target_emulator[$2]}" = - ] || run=("${target_emulator[$2]}")
  answers_42 "${run[@]}" "$1"
}

# Prints, from bill of materials $1: the artifact it describes, the program's SHA-256, and its
# components as a Built-Using field names them ("glibc (= 2.36-9+deb12u15), ...").
sbom_facts() {
  python3 - "$1" <<'PY'
import json, sys
bom = json.load(open(sys.argv[1]))
meta = bom["metadata"]
print(next(p["value"] for p in meta["properties"] if p["name"] == "tribonacci:artifact"))
print(next(h["content"] for h in meta["component"]["hashes"] if h["alg"] == "SHA-256"))
print(", ".join(f"{c['name']} (= {c['version']})" for c in bom["components"]
                if c["type"] == "library"))
PY
}

# Fails unless the bill of materials beside artifact $1 describes it, names the program $2
# by its SHA-256, and, given a Built-Using field $3, names the same source versions.
check_sbom() {
  local bom=$1.cdx.json facts
  [ -f "$bom" ] || die "$1 has no bill of materials $bom"
  facts=$(sbom_facts "$bom")
  [ "$(sed -n 1p <<<"$facts")" = "${1##*/}" ] || die "$bom describes $(sed -n 1p <<<"$facts")"
  [ "$(sed -n 2p <<<"$facts")" = "$(sha256sum <"$2" | cut -d' ' -f1)" ] ||
    die "$bom names another program than the one in $1"
  [ -n "$(sed -n 3p <<<"$facts")" ] || die "$bom names no runtime component"
  [ -z "${3:-}" ] || [ "$(sed -n 3p <<<"$facts")" = "$3" ] ||
    die "$bom names $(sed -n 3p <<<"$facts"), not Built-Using's $3"
}

# Validates every bill of materials in the release against the CycloneDX 1.5 schema,
# strictly, with the CycloneDX library's validator from npm, as scripts/package-lock.json
# pins it.
validate_sboms() {
  local node=$work/node
  mkdir -p "$node"
  cp scripts/package.json scripts/package-lock.json "$node/"
  # npm's cache the project's own, as the systems', not npm's ~/.npm.
  (cd "$node" && timeout 600 npm ci --no-audit --no-fund \
    --cache "$cache/npm") \
    >"$work/npm.log" 2>&1 ||
    die "npm ci could not install the CycloneDX validator: see $work/npm.log"
  NODE_PATH=$node/node_modules node scripts/check-sbom.cjs "$dist"/*.cdx.json ||
    die "a bill of materials is not valid CycloneDX 1.5, or a scanner cannot place it"
  # The checker itself must refuse a purl without its namespace, which the schema allows.
  sed 's|"pkg:deb/debian/glibc@|"pkg:deb/glibc@|' "$dist/tribonacci_${version}_amd64.deb.cdx.json" \
    >"$work/no-namespace.cdx.json"
  if NODE_PATH=$node/node_modules node scripts/check-sbom.cjs "$work/no-namespace.cdx.json" \
    >/dev/null 2>&1; then
    die "check-sbom.cjs takes a purl without its namespace"
  fi
}

# Checks the .deb $1 for Debian architecture $2: its fields, files, copyright file and
# lintian's view, and its program, run where it can be.
check_deb_contents() {
  local deb=$1 arch=$2 listing built_using unpacked=$work/deb-$2
  echo "package: $deb"
  [ "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" = \
    "Package: tribonacci Version: $version Architecture: $arch " ] || die "$deb: wrong control fields"
  [ -z "$(dpkg-deb -f "$deb" Depends)" ] || die "$deb has dependencies"
  built_using=$(dpkg-deb -f "$deb" Built-Using)
  [[ $built_using =~ ^gcc-[0-9]+\ \(=\ [^\)]+\),\ glibc\ \(=\ [^\)]+\)$ ]] ||
    die "$deb: Built-Using is '$built_using', not GCC and glibc with their versions"
  listing=$(dpkg-deb -c "$deb")
  listing=$(awk '$6 !~ /\/$/ { print $6 }' <<<"$listing" | sort)
  [ "$listing" = "$(printf '%s\n' ./usr/bin/tribonacci ./usr/share/doc/tribonacci/changelog.Debian.gz \
    ./usr/share/doc/tribonacci/changelog.gz ./usr/share/doc/tribonacci/copyright \
    ./usr/share/lintian/overrides/tribonacci ./usr/share/man/man1/tribonacci.1.gz)" ] ||
    die "$deb holds: $listing"
  lintian --pedantic --fail-on error,warning,info,pedantic --info "$deb"
  dpkg-deb -x "$deb" "$unpacked"
  check_copyright "$unpacked/usr/share/doc/tribonacci/copyright" "$built_using"
  within_80 "$unpacked/usr/share/doc/tribonacci/copyright"
  gunzip -c "$unpacked/usr/share/doc/tribonacci/changelog.Debian.gz" >"$unpacked/changelog"
  within_80 "$unpacked/changelog"
  grep -qw "$arch" <<<"$(sed -n '1,/^ -- /p' "$unpacked/changelog")" ||
    die "$deb: the Debian changelog's newest entry does not name $arch"
  gunzip -c "$unpacked/usr/share/doc/tribonacci/changelog.gz" >"$unpacked/upstream-changelog"
  cmp -s "$unpacked/upstream-changelog" "$source/CHANGELOG.md" ||
    die "$deb: changelog.gz is not the source's CHANGELOG.md"
  check_program "$unpacked/usr/bin/tribonacci" "$arch"
  check_sbom "$deb" "$unpacked/usr/bin/tribonacci" "$built_using"
}

# Fails unless the in-toto layout of DIR is signed by the release key alone (by its primary
# key or a subkey, as the key file $1 holds it), and its step rebuild names the keys of
# tribonacci-rebuilders.pgp and no other (in-toto itself checks the signature, in the
# downloader's check).
check_layout() {
  local named keys step threshold named_keys
  named=$(python3 -c 'import json, sys
layout = json.load(open(sys.argv[1]))
print(" ".join(s["keyid"] for s in layout["signatures"]))
for step in layout["signed"]["steps"]:
    print(step["name"], step["threshold"], " ".join(sorted(step["pubkeys"])))' \
    "$dist/tribonacci.layout") || die "tribonacci.layout is no in-toto layout"
  keys=$(GNUPGHOME=$work/gnupg gpg --batch --quiet --show-keys --with-colons "$1" 2>/dev/null |
    awk -F: '$1 == "fpr" { print tolower($10) }')
  [[ $(sed -n 1p <<<"$named") =~ ^[0-9a-f]{40}$ ]] &&
    grep -qxF "$(sed -n 1p <<<"$named")" <<<"$keys" ||
    die "tribonacci.layout is not signed by the release key alone"
  keys=$(certificates "$dist/tribonacci-rebuilders.pgp" | tr 'A-F' 'a-f' | LC_ALL=C sort | paste -sd ' ')
  read -r step threshold named_keys <<<"$(sed -n 2p <<<"$named")"
  [ "$step" = rebuild ] && [ "$named_keys" = "$keys" ] && [ "$(wc -l <<<"$named")" -eq 2 ] ||
    die "tribonacci.layout's one step is not rebuild by the keys of tribonacci-rebuilders.pgp"
  [[ $threshold =~ ^[1-9][0-9]*$ ]] && [ "$threshold" -le "$(wc -w <<<"$keys")" ] ||
    die "tribonacci.layout wants $threshold of $(wc -w <<<"$keys") rebuilders"
  echo "package: tribonacci.layout, signed by the release key, wants $threshold of the" \
    "rebuilders of tribonacci-rebuilders.pgp"
}

# Checks the keyring package $1 of a signed release: its fields and files, lintian's view,
# and its keyring, which must hold the release's key, and any other key only where its
# changelog names it (the next key of a rotation, or a revoked one).
check_keyring_deb() {
  local unpacked=$work/keyring listing release_key fpr changelog file
  echo "package: $1"
  [ "$(dpkg-deb -f "$1" Package Version Architecture | tr '\n' ' ')" = \
    "Package: tribonacci-archive-keyring Version: $version Architecture: all " ] ||
    die "$1: wrong control fields"
  listing=$(dpkg-deb -c "$1")
  listing=$(awk '$6 !~ /\/$/ { print $6 }' <<<"$listing" | sort)
  [ "$listing" = "$(printf '%s\n' ./usr/share/doc/tribonacci-archive-keyring/changelog.gz \
    ./usr/share/doc/tribonacci-archive-keyring/copyright \
    ./usr/share/keyrings/tribonacci-archive-keyring.gpg \
    ./usr/share/lintian/overrides/tribonacci-archive-keyring
    for file in "${layout_files[@]}"; do echo "./usr/share/tribonacci/$file"; done | sort)" ] ||
    die "$1 holds: $listing"
  lintian --pedantic --fail-on error,warning,info,pedantic --info "$1"
  dpkg-deb -x "$1" "$unpacked"
  release_key=$(certificates "$dist/tribonacci-release-key.gpg")
  listing=$(certificates "$unpacked/usr/share/keyrings/tribonacci-archive-keyring.gpg")
  [ -n "$release_key" ] && [[ $'\n'$listing$'\n' == *$'\n'$release_key$'\n'* ]] ||
    die "$1 does not hold the release's key $release_key, but $listing"
  [ ${#layout_files[@]} -eq 0 ] || check_layout "$dist/tribonacci-release-key.gpg"
  for file in "${layout_files[@]}"; do
    cmp -s "$unpacked/usr/share/tribonacci/$file" "$dist/$file" || die "$1's $file is not $dist's"
  done
  changelog=$(gunzip -c "$unpacked/usr/share/doc/tribonacci-archive-keyring/changelog.gz")
  for fpr in $listing; do
    [[ $changelog == *"$fpr"* ]] || die "$1 holds the key $fpr, which its changelog does not name"
  done
  cme check dpkg-copyright -file "$unpacked/usr/share/doc/tribonacci-archive-keyring/copyright" \
    >"$work/cme.log" 2>&1 || die "cme does not accept $1's copyright file: $(cat "$work/cme.log")"
}

# Prints the fingerprints of the certificates in key file $1, one a line (gpg's home a folder
# of the check's, so that nothing of the caller's is read or made).
certificates() {
  [ -d "$work/gnupg" ] || mkdir -m 700 "$work/gnupg"
  GNUPGHOME=$work/gnupg gpg --batch --quiet --show-keys --with-colons "$1" 2>/dev/null |
    awk -F: '$1 == "pub" { primary = 1 } $1 == "fpr" && primary { print $10; primary = 0 }'
}

# Fails unless the .debs of the architectures in the arguments link the same point releases
# of the C library and GCC's runtime as the amd64 one: the same Built-Using.
same_runtime_as_amd64() {
  local arch native
  native=$(dpkg-deb -f "$dist/tribonacci_${version}_amd64.deb" Built-Using)
  for arch in "$@"; do
    [ "$arch" != amd64 ] || continue
    [ "$(dpkg-deb -f "$dist/tribonacci_${version}_$arch.deb" Built-Using)" = "$native" ] ||
      die "the $arch package is built using $(dpkg-deb -f "$dist/tribonacci_${version}_$arch.deb" \
        Built-Using), not $native as the amd64 one"
  done
  echo "package: the $* packages link the same runtime: $native"
}

# Checks the tarball $1 for Debian architecture $2, unpacks it and runs its program, which
# must be the very program of that architecture's .deb.
check_tarball() {
  local tarball=$1 top doc
  echo "package: $tarball"
  top=$(basename "$tarball" .tar.gz)
  [ "$(tar -tzf "$tarball" | grep -v '/$' | sort)" = "$(printf "$top/%s\n" bin/tribonacci \
    share/doc/tribonacci/CHANGELOG.md share/doc/tribonacci/LICENSE \
    share/doc/tribonacci/NOTICES share/man/man1/tribonacci.1)" ] ||
    die "$tarball holds other files"
  mkdir -p "$work/tarball"
  tar -xzf "$tarball" -C "$work/tarball"
  check_program "$work/tarball/$top/bin/tribonacci" "$2"
  cmp "$work/tarball/$top/bin/tribonacci" "$work/deb-$2/usr/bin/tribonacci" ||
    die "$tarball does not hold the program of the $2 package"
  check_sbom "$tarball" "$work/tarball/$top/bin/tribonacci" \
    "$(dpkg-deb -f "$dist/tribonacci_${version}_$2.deb" Built-Using)"
  scripts/lint-manual.sh "$work/tarball/$top/share/man/man1/tribonacci.1"
  doc=$work/tarball/$top/share/doc/tribonacci
  cmp "$doc/LICENSE" "$source/LICENSE" || die "$doc/LICENSE is not the source's LICENSE"
  cmp "$doc/CHANGELOG.md" "$source/CHANGELOG.md" ||
    die "$doc/CHANGELOG.md is not the source's CHANGELOG.md"
  check_notices "$doc/NOTICES" lf "1. The GNU C Library
2. GCC's runtime libraries (libstdc++, libgcc, libgcc_eh, start-up files)"
}

# Fails unless $1 is the Windows guide: ASCII with CRLF line ends, starting with how to run
# the program from a console, naming the oldest Windows as README does, and ending with the
# manual page; not the developer README.
check_guide() {
  local text oldest
  line_ends "$1" crlf
  text=$(tr -d '\r' <"$1")
  [ "$(head -n 1 <<<"$text")" = "tribonacci for Windows" ] || die "$1 is not the Windows guide"
  grep -qxF '    echo 42 | tribonacci.exe' <<<"$(sed -n '1,/^No prompt$/p' <<<"$text")" ||
    die "$1 does not start with running the program from a console"
  oldest=$(grep -m 1 -oE 'Windows [A-Za-z0-9 ]+ \([0-9]+\.[0-9]+\) or later' "$source/README.md")
  [ -n "$oldest" ] || die "$source/README.md names no oldest Windows"
  grep -qF "$oldest" <<<"$(tr '\n' ' ' <<<"$text" | tr -s ' ')" ||
    die "$1 does not say '$oldest', as README does"
  grep -qF 'print a term of the tribonacci sequence modulo 100000007' <<<"$text" ||
    die "$1 does not hold the manual page"
  if grep -qF 'cmake -S . -B build' <<<"$text"; then die "$1 is the developer README"; fi
}

# Checks the zip $1 of target $2, unpacks it into an empty folder and runs the program there
# under the target's emulator (wine).
check_zip() {
  local zip=$1 exe
  echo "package: $zip"
  [ "$(unzip -Z1 "$zip" | sort)" = \
    "$(printf '%s\n' CHANGELOG.txt LICENSE.txt NOTICES.txt README.txt tribonacci.exe)" ] ||
    die "$zip holds other files"
  mkdir "$work/zip"
  unzip -q "$zip" -d "$work/zip"
  exe=$work/zip/tribonacci.exe
  check_sbom "$zip" "$exe"
  grep -q 'no symbols' <<<"$(i686-w64-mingw32-objdump -t "$exe")" || die "$exe is not stripped"
  check_guide "$work/zip/README.txt"
  line_ends "$work/zip/LICENSE.txt" crlf
  diff <(tr -d '\r' <"$work/zip/LICENSE.txt") "$source/LICENSE" >/dev/null ||
    die "LICENSE.txt is not the source's LICENSE"
  line_ends "$work/zip/CHANGELOG.txt" crlf
  diff <(tr -d '\r' <"$work/zip/CHANGELOG.txt") "$source/CHANGELOG.md" >/dev/null ||
    die "CHANGELOG.txt is not the source's CHANGELOG.md"
  check_notices "$work/zip/NOTICES.txt" crlf "1. The mingw-w64 runtime (start-up code, CRT extensions, import libraries)
2. GCC's runtime libraries (libstdc++, libgcc, libgcc_eh, start-up files)"
  # In a shell of its own: start_wine drops TMPDIR, which the checks after this one keep.
  (
    trap stop_wine EXIT
    [ "${target_emulator[$2]}" != wine ] || start_wine "$work/zip"
    cd "$work/zip" && answers_42 "${target_emulator[$2]}" tribonacci.exe
  )
}

# Fails unless Debian's source package $1 holds the source tarball $2, byte for byte, as its
# .orig.tar.gz, and a debian/copyright that cme, Debian's checker, accepts as DEP-5.
check_debian_source() {
  local orig
  orig=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(tribonacci_.*\.orig\.tar\.gz\)$/\1/p' "$1")
  [ -n "$orig" ] && cmp "$dist/$orig" "$2" || die "${1##*/}'s .orig.tar.gz is not ${2##*/}"
  mkdir -p "$work/debian-source"
  tar -xJf "$dist"/tribonacci_*.debian.tar.xz -C "$work/debian-source"
  cme check dpkg-copyright -file "$work/debian-source/debian/copyright" >"$work/cme.log" 2>&1 ||
    die "cme does not accept debian/copyright: $(cat "$work/cme.log")"
  echo "package: ${1##*/} is the source tarball and a debian/ whose copyright file cme accepts"
}

# Prints the files a release of version $version holds, one a line, as the release's targets
# table says (each target's .debs, tarballs and zip, each with its bill of materials), with
# the source tarball, Debian's source package .dsc $1 and the files it names, and in a signed
# release the keyring package; the signature, the key files and apt/ aside.
release_files() {
  local target ships
  for target in "${targets[@]}"; do
    for ships in ${target_ships[$target]}; do
      case "$ships" in
        deb) echo "tribonacci_${version}_$target.deb" ;;
        tarball:*) echo "tribonacci-$version-Linux-${ships#tarball:}.tar.gz" ;;
        zip) echo "tribonacci-$version-$target.zip" ;;
        *) ;;
      esac | sed 'p; s/$/.cdx.json/'
    done
  done
  echo "tribonacci-$version.tar.gz"
  echo "${1##*/}"
  sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* \(.*\)/\1/p' "$1"
  [ ! -f "$dist/SHA256SUMS.asc" ] || echo "tribonacci-archive-keyring_${version}_all.deb"
  printf '%s\n' "${layout_files[@]}"
}

# Fails unless each file SHA256SUMS lists is there, once, and checks, in the C locale's
# order, naming a file that is not: before anything in DIR is read.
sums_check() {
  local listed name
  listed=$(awk '{ sub(/^\*/, "", $2); print $2 }' "$dist/SHA256SUMS")
  for name in $(LC_ALL=C sort <<<"$listed" | LC_ALL=C uniq -d); do die "SHA256SUMS lists $name twice"; done
  for name in $listed; do [ -f "$dist/$name" ] || die "$dist lacks $name, which SHA256SUMS lists"; done
  LC_ALL=C sort -c <<<"$listed" || die "SHA256SUMS is not in the C locale's order"
  (cd "$dist" && sha256sum --quiet --strict -c SHA256SUMS) || die "$dist/SHA256SUMS does not check"
}

# Fails unless SHA256SUMS lists each file of the release (release_files, for the .dsc $1), and
# no other, and DIR holds no other file but the signature, the key files and apt/; names the
# file that is missing or not the release's.
sums_complete() {
  local expected listed name
  expected=$(release_files "$1" | LC_ALL=C sort)
  listed=$(awk '{ sub(/^\*/, "", $2); print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort)
  for name in $(LC_ALL=C comm -23 <(echo "$expected") <(echo "$listed")); do
    die "SHA256SUMS lacks $name, a file of the release"
  done
  for name in $(LC_ALL=C comm -13 <(echo "$expected") <(echo "$listed")); do
    die "SHA256SUMS lists $name, which is no file of this release"
  done
  for name in "$dist"/* "$dist"/.[!.]*; do
    [ -e "$name" ] || continue
    name=${name##*/}
    case "$name" in
      SHA256SUMS | SHA256SUMS.asc | tribonacci-release-key.asc | tribonacci-release-key.gpg | apt) ;;
      *) grep -qxF "$name" <<<"$expected" || die "$dist holds $name, which is no file of this release" ;;
    esac
  done
  echo "package: SHA256SUMS lists the $(wc -l <<<"$expected") files of the release once each, and they check"
}

# Unpacks source tarball $1 into an empty folder, and fails unless it holds one folder
# tribonacci-<version>, without debian/. Leaves its path in $source.
unpack_source() {
  local listed
  listed=$(tar -tzf "$1")
  [ "$(cut -d/ -f1 <<<"$listed" | sort -u)" = "tribonacci-$version" ] ||
    die "$1 does not hold one folder tribonacci-$version"
  if grep -q "^tribonacci-$version/debian/" <<<"$listed"; then die "$1 holds debian/"; fi
  mkdir "$work/source"
  tar -xzf "$1" -C "$work/source"
  source=$work/source/tribonacci-$version
}

# Fails unless README's test command, as the source's README gives it, passes in the
# unpacked source.
source_tests_pass() {
  (cd "$source" && bash -c "$(scripts/readme-command.sh test)") >"$work/source-tests.log" 2>&1 ||
    die "README's test command fails in the source tarball: see $work/source-tests.log"
  echo "package: README's test command passes in the source tarball"
}

# Removes the work folder, keeping its logs after a failure or a signal, whatever way the check
# ends.
finish() {
  local status=$?
  end_work "$work" "$status" package
  exit "$status"
}

cache=${TRIBONACCI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tribonacci}  # before wine sets its own
work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-package.XXXXXX")
export TMPDIR=$work  # lintian leaves files in it
trap 'echo "package: line $LINENO: $BASH_COMMAND fails" >&2' ERR
trap finish EXIT
ends_with_signals
version=$(ls "$dist" | sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p')
[ "$(wc -w <<<"$version")" -eq 1 ] || die "$dist holds no one source tarball tribonacci-<version>.tar.gz"
mapfile -t dscs < <(find "$dist" -maxdepth 1 -name "tribonacci_$version-*.dsc")
[ ${#dscs[@]} -eq 1 ] || die "$dist holds no one Debian source package tribonacci_$version-*.dsc"
dsc=${dscs[0]}
layout_files=()  # a signed release's in-toto layout and rebuilders' keys, with rebuilders
if [ -f "$dist/SHA256SUMS.asc" ] &&
  { [ -e "$dist/tribonacci.layout" ] || [ -e "$dist/tribonacci-rebuilders.pgp" ]; }; then
  layout_files=(tribonacci-rebuilders.pgp tribonacci.layout)
fi
[ -f "$dist/SHA256SUMS" ] || die "$dist has no SHA256SUMS"
sums_check
unpack_source "$dist/tribonacci-$version.tar.gz"
source "$source/scripts/targets.sh"  # the release's targets, what it ships and how each runs
sums_complete "$dsc"
mapfile -t debs < <(targets_shipping deb)
for arch in "${debs[@]}"; do
  check_deb_contents "$dist/tribonacci_${version}_$arch.deb" "$arch"
done
same_runtime_as_amd64 "${debs[@]}"
if [ -f "$dist/tribonacci-archive-keyring_${version}_all.deb" ]; then
  check_keyring_deb "$dist/tribonacci-archive-keyring_${version}_all.deb"
fi
for target in $(targets_shipping tarball); do
  for ships in ${target_ships[$target]}; do
    [[ $ships != tarball:* ]] ||
      check_tarball "$dist/tribonacci-$version-Linux-${ships#tarball:}.tar.gz" "$target"
  done
done
for target in $(targets_shipping zip); do
  check_zip "$dist/tribonacci-$version-$target.zip" "$target"
done
validate_sboms
check_debian_source "$dsc" "$dist/tribonacci-$version.tar.gz"
source_tests_pass
echo "package: $dist passes"
