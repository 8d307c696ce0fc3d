#!/usr/bin/env bash
# Checks a release folder, as release.sh writes it, by using each artifact as a user would:
#   - SHA256SUMS: it checks, and names the files in the C locale's order;
#   - each .deb: control fields, file list, copyright file (cme), changelog, lintian
#     --pedantic, its program for the right machine, static and hardened (readelf), and run
#     (under qemu-user for ARM); the amd64 and i386 ones installed with apt-get in a fresh
#     system (scripts/fresh-system.sh, so it needs root), used, and removed without a trace
#     there, and this machine's dpkg -l the same afterwards;
#   - the tarballs and the zip: their files, licence and notices with the right line ends, the
#     program run (the .exe under wine, the ARM one under qemu-user), a tarball's the very
#     program of its machine's .deb;
#   - each binary artifact's bill of materials: valid CycloneDX 1.5 (the CycloneDX library's
#     strict validator, from npm, pinned by scripts/package-lock.json), naming the program
#     inside by its SHA-256 and, as the .deb's Built-Using does, the runtime's source packages;
#   - the source tarball: the last commit's files in one folder, and README's test command
#     passing in it, unpacked into an empty folder; and the Debian package built from it in
#     fresh systems from what apt-get build-dep installs alone, as a Debian maintainer would,
#     the tarball as its .orig.tar.gz: against Debian Policy, with lintian, its source
#     package, a binNMU, another Maintainer and autopkgtest (scripts/check-debian-build.sh),
#     and cross-built for arm64 (scripts/check-cross-build.sh);
#   - the other Debian release's lintian on the .debs, in a fresh system of it.
# scripts/check-rebuild.sh builds the folder again from its source tarball.
#
#   scripts/check-package.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/.."
source scripts/wine.sh
source scripts/targets.sh
source scripts/background.sh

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
  (cd "$node" && timeout 600 npm ci --no-audit --no-fund) >"$work/npm.log" 2>&1 ||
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
  [ "$listing" = "$(printf '%s\n' ./usr/bin/tribonacci ./usr/share/doc/tribonacci/changelog.gz \
    ./usr/share/doc/tribonacci/copyright ./usr/share/lintian/overrides/tribonacci \
    ./usr/share/man/man1/tribonacci.1.gz)" ] || die "$deb holds: $listing"
  lintian --pedantic --fail-on error,warning,info,pedantic --info "$deb"
  dpkg-deb -x "$deb" "$unpacked"
  check_copyright "$unpacked/usr/share/doc/tribonacci/copyright" "$built_using"
  within_80 "$unpacked/usr/share/doc/tribonacci/copyright"
  gunzip -c "$unpacked/usr/share/doc/tribonacci/changelog.gz" >"$unpacked/changelog"
  within_80 "$unpacked/changelog"
  grep -qw "$arch" <<<"$(sed -n '1,/^ -- /p' "$unpacked/changelog")" ||
    die "$deb: the changelog's newest entry does not name $arch"
  check_program "$unpacked/usr/bin/tribonacci" "$arch"
  check_sbom "$deb" "$unpacked/usr/bin/tribonacci" "$built_using"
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

# Runs the command in the arguments after $1 and $2 in a fresh system of Debian release $1,
# made in $2/ of the work folder, with the release folder at /release and scripts/ at
# /scripts, both read-only.
in_system() {
  local release=$1 folder=$2
  shift 2
  scripts/fresh-system.sh --ro "$dist:/release" --ro "$PWD/scripts:/scripts" "$release" \
    "$work/$folder" "$@"
}

# Installs the .debs of the Debian architectures in the arguments in a fresh system of this
# machine's Debian release, one after the other, uses each program and its manual page, and
# removes it again there: nothing is installed on this machine.
check_debs_installed() {
  local arch debs=()
  for arch in "$@"; do debs+=("/release/tribonacci_${version}_$arch.deb"); done
  in_system "$(this_release)" system /scripts/check-installed.sh "$version" "${debs[@]}" ||
    die "a package does not install, run or remove cleanly in a fresh system"
}

# Builds the Debian package from the source tarball in a fresh system of this machine's Debian
# release, as a Debian maintainer would, from what apt-get build-dep installs alone, checks it
# against Debian Policy, and runs autopkgtest on it and on the release's amd64 .deb.
check_debian_build() {
  in_system "$(this_release)" debian-build /scripts/check-debian-build.sh \
    "/release/${dsc##*/}" "/release/tribonacci_${version}_amd64.deb" ||
    die "the Debian build from the source fails"
}

# Cross-builds the Debian package for arm64 from the source tarball in a fresh system of this
# machine's Debian release, as Debian cross-builds it, from what apt-get build-dep -a arm64
# installs alone.
check_cross_build() {
  in_system "$(this_release)" cross-build /scripts/check-cross-build.sh \
    "/release/${dsc##*/}" arm64 "${target_machine[arm64]}" ||
    die "the arm64 cross build fails"
}

# Prints this machine's Debian release, bookworm or trixie.
this_release() {
  (. /etc/os-release && echo "$VERSION_CODENAME")
}

# Runs the other Debian release's lintian (13's on 12, 12's on 13) on the release's .debs, in
# a fresh system of that release, and fails on any error or warning.
check_other_lintian() {
  local other debs=()
  case "$(this_release)" in
    bookworm) other=trixie ;;
    *) other=bookworm ;;
  esac
  for arch in "$@"; do debs+=("/release/tribonacci_${version}_$arch.deb"); done
  in_system "$other" other-lintian bash -c '
    apt-get update -qq && apt-get install -y -qq --no-install-recommends lintian >/dev/null &&
    lintian --version && lintian --pedantic --fail-on error,warning --info "$@"' _ "${debs[@]}" ||
    die "the $other lintian finds errors or warnings in the packages"
}

# Checks the tarball $1 for Debian architecture $2, unpacks it and runs its program, which
# must be the very program of that architecture's .deb.
check_tarball() {
  local tarball=$1 top doc
  echo "package: $tarball"
  top=$(basename "$tarball" .tar.gz)
  [ "$(tar -tzf "$tarball" | grep -v '/$' | sort)" = "$(printf "$top/%s\n" bin/tribonacci \
    share/doc/tribonacci/LICENSE share/doc/tribonacci/NOTICES share/man/man1/tribonacci.1)" ] ||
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
  cmp "$doc/LICENSE" LICENSE || die "$doc/LICENSE is not LICENSE"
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
  oldest=$(grep -m 1 -oE 'Windows [A-Za-z0-9 ]+ \([0-9]+\.[0-9]+\) or later' README.md)
  oldest=${oldest% (*}
  grep -qF "$oldest or later" <<<"$(tr '\n' ' ' <<<"$text" | tr -s ' ')" ||
    die "$1 does not say '$oldest or later', as README does"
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
    "$(printf '%s\n' LICENSE.txt NOTICES.txt README.txt tribonacci.exe)" ] ||
    die "$zip holds other files"
  mkdir "$work/zip"
  unzip -q "$zip" -d "$work/zip"
  exe=$work/zip/tribonacci.exe
  check_sbom "$zip" "$exe"
  grep -q 'no symbols' <<<"$(i686-w64-mingw32-objdump -t "$exe")" || die "$exe is not stripped"
  check_guide "$work/zip/README.txt"
  line_ends "$work/zip/LICENSE.txt" crlf
  diff <(tr -d '\r' <"$work/zip/LICENSE.txt") LICENSE >/dev/null || die "LICENSE.txt is not LICENSE"
  check_notices "$work/zip/NOTICES.txt" crlf "1. The mingw-w64 runtime (start-up code, CRT extensions, import libraries)
2. GCC's runtime libraries (libstdc++, libgcc, libgcc_eh, start-up files)"
  [ "${target_emulator[$2]}" != wine ] || start_wine "$work/zip"
  (cd "$work/zip" && answers_42 "${target_emulator[$2]}" tribonacci.exe)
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

# Fails unless the lines of SHA256SUMS $1 name the files in the C locale's order.
sums_in_c_order() {
  local names
  names=$(awk '{ print $2 }' "$1")
  LC_ALL=C sort -c <<<"$names" || die "$1 is not in the C locale's order"
}

# Fails unless source tarball $1 holds the last commit's files in one folder, and README's test
# command passes there, unpacked into an empty folder.
check_source_tarball() {
  local source=$work/source/tribonacci-$version listed
  echo "package: $1"
  listed=$(tar -tzf "$1")
  [ "$(cut -d/ -f1 <<<"$listed" | sort -u)" = "tribonacci-$version" ] ||
    die "$1 does not hold one folder tribonacci-$version"
  [ "$(grep -v '/$' <<<"$listed" | sed "s|^tribonacci-$version/||" | sort)" = \
    "$(git ls-tree -r --name-only HEAD | grep -v '^debian/' | sort)" ] ||
    die "$1 does not hold the last commit's files but debian/"
  mkdir -p "$work/source"
  tar -xzf "$1" -C "$work/source"
  (cd "$source" && bash -c "$(scripts/readme-command.sh test)") >"$work/source-tests.log" 2>&1 ||
    die "README's test command fails in the source tarball: see $work/source-tests.log"
  echo "package: the source tarball holds the commit, and its tests pass"
}

# Fails if this machine's set of installed packages is not what it was when the leg began.
same_packages() {
  [ "$(dpkg -l)" = "$packages_before" ] ||
    { echo "package: the leg changed this machine's installed packages (dpkg -l)" >&2; return 1; }
}

# Ends what runs in the background and the wine session, checks the machine's packages and
# removes the work folder (kept after a failure, for the logs it holds), whatever way the
# check ends.
finish() {
  local status=$?
  end_background
  stop_wine
  same_packages || status=1
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "package: logs in $work" >&2; fi
  exit "$status"
}

packages_before=$(dpkg -l)
work=$(mktemp -d "$PWD/build-check-package.XXXXXX")
trap 'echo "package: line $LINENO: $BASH_COMMAND fails" >&2' ERR
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
version=$(sed -n 's/^tribonacci_\(.*\)_amd64\.deb$/\1/p' <(ls "$dist"))
[ -n "$version" ] || die "no amd64 package in $dist"
dsc=$(ls "$dist"/tribonacci_*.dsc)
[ -f "$dsc" ] || die "no Debian source package (one .dsc) in $dist"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || die "$dist/SHA256SUMS does not check"
sums_in_c_order "$dist/SHA256SUMS"
mapfile -t debs < <(targets_shipping deb)
for arch in "${debs[@]}"; do
  check_deb_contents "$dist/tribonacci_${version}_$arch.deb" "$arch"
done
same_runtime_as_amd64 "${debs[@]}"
installable=()
for arch in "${debs[@]}"; do  # this machine runs those that need no emulator
  [ "${target_emulator[$arch]}" != - ] || installable+=("$arch")
done
# The checks in fresh systems run side by side: most of their time is apt's.
in_background installed check_debs_installed "${installable[@]}"
in_background other-lintian check_other_lintian "${debs[@]}"
in_background debian-build check_debian_build
in_background cross-build check_cross_build
wait_for_background
[ ${#background_failed[@]} -eq 0 ] || die "these checks fail: ${background_failed[*]}"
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
check_source_tarball "$dist/tribonacci-$version.tar.gz"
check_debian_source "$dsc" "$dist/tribonacci-$version.tar.gz"
echo "package: $dist passes"
