#!/usr/bin/env bash
# The package leg: builds every release artifact (scripts/release.sh) into dist/ and uses
# each as a user would, in build-package/:
#   - each .deb: control fields, file list, copyright file, lintian --pedantic, its program
#     for the right machine, static and hardened (readelf), and run (under qemu-user for
#     ARM); the amd64 and i386 ones installed with apt-get in a fresh system
#     (scripts/fresh-system.sh, so it needs root), used, and removed without a trace there;
#   - the tarballs and the zip: their files, licence and notices with the right line ends, the
#     program run (the .exe under wine, the ARM one under qemu-user);
#   - each binary artifact's bill of materials: valid CycloneDX 1.5 (the CycloneDX library's
#     strict validator, from npm), naming the program inside by its SHA-256 and, as the .deb's
#     Built-Using does, the runtime's source packages;
#   - the source tarball: unpacked into an empty folder, README's test command run there, and
#     the release built from it in another folder by nobody, with umask 077, on one CPU and
#     in another locale, which must equal dist/ byte for byte;
#   - reprotest: the release built twice from the source tarball, under a varied environment,
#     umask, time zone, locale, time, file order and path, must give the same artifacts.
#
#   scripts/check-package.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine.sh

work=build-package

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

# The release's targets and their facts (packaging/targets.tsv), by target: the release
# preset, how file(1) names the machine of its programs (an extended regular expression),
# the program that runs them on this machine, whether its C library starts a static PIE, and
# the artifacts it ships.
targets=()
declare -A preset file_machine emulator static_pie ships
while IFS=$'\t' read -r target build _ machine runner pie artifacts; do
  targets+=("$target")
  preset[$target]=$build
  file_machine[$target]=$machine
  [ "$runner" = - ] || emulator[$target]=$runner
  [ "$pie" != yes ] || static_pie[$target]=1
  ships[$target]=$artifacts
done < <(grep -v '^#' packaging/targets.tsv)

# Prints the targets that ship artifacts of kind $1 (deb, tarball or zip).
shipping() {
  local target
  for target in "${targets[@]}"; do
    [[ " ${ships[$target]} " != *" $1 "* ]] || echo "$target"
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
  if [ -n "${static_pie[$2]:-}" ]; then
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
  [[ $described =~ ${file_machine[$2]} && $described =~ (statically|static-pie)\ linked ]] ||
    die "$1 is not a static program for $2: $described"
  stripped_elf "$1"
  check_hardened "$1" "$2"
  [ -z "${emulator[$2]:-}" ] || run=("${emulator[$2]}")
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
print(", ".join(f"{c['name']} (= {c['version']})" for c in bom["components"]))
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

# Validates every bill of materials in dist/ against the CycloneDX 1.5 schema, strictly, with
# the CycloneDX library's validator from npm.
validate_sboms() {
  local node=$work/node
  mkdir -p "$node"
  (cd "$node" && timeout 600 npm install --no-audit --no-fund --no-save \
    @cyclonedx/cyclonedx-library@10 ajv@8 ajv-formats@3 ajv-formats-draft2019@1) \
    >"$work/npm.log" 2>&1 ||
    die "npm could not install the CycloneDX validator: see $work/npm.log"
  NODE_PATH=$PWD/$node/node_modules node scripts/check_sbom.cjs dist/*.cdx.json ||
    die "a bill of materials is not valid CycloneDX 1.5"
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
  native=$(dpkg-deb -f "dist/tribonacci_${version}_amd64.deb" Built-Using)
  for arch in "$@"; do
    [ "$arch" != amd64 ] || continue
    [ "$(dpkg-deb -f "dist/tribonacci_${version}_$arch.deb" Built-Using)" = "$native" ] ||
      die "the $arch package is built using $(dpkg-deb -f "dist/tribonacci_${version}_$arch.deb" \
        Built-Using), not $native as the amd64 one"
  done
  echo "package: the $* packages link the same runtime: $native"
}

# Installs the .debs of the Debian architectures in the arguments in a fresh system of this
# machine's Debian release, one after the other, uses each program and its manual page, and
# removes it again there: nothing is installed on this machine.
check_debs_installed() {
  local release arch debs=()
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for arch in "$@"; do debs+=("/release/tribonacci_${version}_$arch.deb"); done
  scripts/fresh-system.sh --ro "$PWD/dist:/release" --ro "$PWD/scripts:/scripts" "$release" \
    "$PWD/$work/system" /scripts/check-installed.sh "$version" "${debs[@]}" ||
    die "a package does not install, run or remove cleanly in a fresh system"
}

# Prints the one Linux tarball in dist/ that holds the very program of the .deb of Debian
# architecture $1.
tarball_of() {
  local tarball found=() program=$work/deb-$1/usr/bin/tribonacci
  for tarball in dist/tribonacci-"$version"-Linux-*.tar.gz; do
    tar -xzOf "$tarball" --wildcards '*/bin/tribonacci' >"$work/tarball-program"
    if cmp -s "$work/tarball-program" "$program"; then
      found+=("$tarball")
    fi
  done
  [ ${#found[@]} -eq 1 ] || die "${#found[@]} tarballs hold the program of the $1 package, not one"
  echo "${found[0]}"
}

# Checks the tarball $1 for Debian architecture $2, unpacks it and runs its program.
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
  check_sbom "$tarball" "$work/tarball/$top/bin/tribonacci" \
    "$(dpkg-deb -f "dist/tribonacci_${version}_$2.deb" Built-Using)"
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

# Checks the zip $1, unpacks it into an empty folder and runs the program there under wine.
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
  start_wine "$work/zip"
  (cd "$work/zip" && answers_42 wine tribonacci.exe)
}

# Fails unless release.sh refuses a folder holding a file of someone else's, and leaves the
# folder as it was.
check_release_refuses() {
  local folder=$work/not-a-release
  mkdir -p "$folder"
  echo "someone's notes" >"$folder/notes.txt"
  echo "an earlier SHA256SUMS" >"$folder/SHA256SUMS"
  if scripts/release.sh "$folder" 2>"$work/refused.err"; then die "release.sh wrote into $folder"; fi
  grep -q "refusing to write into $folder: it holds notes.txt" "$work/refused.err" ||
    die "release.sh did not say why it refused: $(cat "$work/refused.err")"
  [ "$(cat "$folder/notes.txt")" = "someone's notes" ] &&
    [ "$(cat "$folder/SHA256SUMS")" = "an earlier SHA256SUMS" ] || die "release.sh changed $folder"
  echo "package: release.sh refuses a folder with a foreign file and leaves it alone"
}

# Fails unless the lines of SHA256SUMS $1 name the files in the C locale's order.
sums_in_c_order() {
  local names
  names=$(awk '{ print $2 }' "$1")
  LC_ALL=C sort -c <<<"$names" || die "$1 is not in the C locale's order"
}

# Unpacks source tarball $1 into an empty folder, runs README's test command there, builds
# the release from it, and fails unless that release equals dist/.
check_source_tarball() {
  local source=$work/source/tribonacci-$version elsewhere cpu
  echo "package: $1"
  [ "$(tar -tzf "$1" | cut -d/ -f1 | sort -u)" = "tribonacci-$version" ] ||
    die "$1 does not hold one folder tribonacci-$version"
  [ "$(tar -tzf "$1" | grep -v '/$' | sed "s|^tribonacci-$version/||" | sort)" = \
    "$(git ls-tree -r --name-only HEAD | sort)" ] || die "$1 does not hold the last commit's files"
  mkdir -p "$work/source"
  tar -xzf "$1" -C "$work/source"
  (cd "$source" && bash -c "$(scripts/readme-command.sh test)") >"$work/source-tests.log" 2>&1 ||
    die "README's test command fails in the source tarball: see $work/source-tests.log"
  # Another folder, another user with umask 077, one CPU, no git to ask, no
  # SOURCE_DATE_EPOCH, and a locale whose order differs from C's.
  elsewhere=$(mktemp -d "/tmp/tribonacci rebuilt.XXXXXX")  # a path with a space, too
  scratch+=("$elsewhere")
  tar -xzf "$1" -C "$elsewhere"
  chown -R nobody:nogroup "$elsewhere"
  cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
  (cd "$elsewhere/tribonacci-$version" && runuser -u nobody -- env -u SOURCE_DATE_EPOCH \
    HOME="$elsewhere" LC_ALL=en_US.UTF-8 taskset -c "$cpu" bash -c 'umask 077 &&
    scripts/release.sh') >"$work/source-release.log" 2>&1 ||
    die "the release from $1 fails: see $work/source-release.log"
  diff <(grep -v " tribonacci-$version.tar.gz$" dist/SHA256SUMS) \
    "$elsewhere/tribonacci-$version/dist/SHA256SUMS" ||
    die "the release built from $1 by nobody differs from dist/"
  echo "package: the source tarball passes the tests, and rebuilds every artifact of dist/" \
    "as nobody with umask 077 on one CPU in another folder, whose path holds a space"
}

# Builds the release twice from source tarball $1 with reprotest, varying all it can here,
# and fails on any difference.
check_reprotest() {
  local source=$work/reprotest/tribonacci-$version store=$PWD/$work/reprotest-store
  mkdir -p "$work/reprotest"
  tar -xzf "$1" -C "$work/reprotest"
  (cd "$source" && reprotest --vary=-user_group,-domain_host --min-cpus="$(nproc)" \
    --store-dir "$store" 'scripts/release.sh dist' 'dist/*') \
    >"$work/reprotest.log" 2>&1 || die "reprotest finds differences: see $work/reprotest.log"
  echo "package: reprotest finds no difference under varied path, environment, time, time" \
    "zone, locale, umask, file order, home, kernel and ASLR"
}

# Fails if this machine's set of installed packages is not what it was when the leg began.
same_packages() {
  [ "$(dpkg -l)" = "$packages_before" ] ||
    { echo "package: the leg changed this machine's installed packages (dpkg -l)" >&2; return 1; }
}

# Removes the scratch folders outside the tree and checks the machine's packages, whatever
# way the leg ends.
finish() {
  local status=$?
  stop_wine
  rm -rf "${scratch[@]}"
  same_packages || status=1
  exit "$status"
}

scratch=()
packages_before=$(dpkg -l)
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
rm -rf --one-file-system "$work"
mkdir -p "$work"
check_release_refuses
scripts/release.sh dist
version=$(sed -n 's/^tribonacci_\(.*\)_amd64\.deb$/\1/p' <(ls dist))
[ -n "$version" ] || die "no amd64 package in dist/"
(cd dist && sha256sum -c SHA256SUMS)
sums_in_c_order dist/SHA256SUMS
mapfile -t debs < <(shipping deb)
for arch in "${debs[@]}"; do
  check_deb_contents "dist/tribonacci_${version}_$arch.deb" "$arch"
done
same_runtime_as_amd64 "${debs[@]}"
installable=()
for arch in "${debs[@]}"; do  # this machine runs those that need no emulator
  [ -n "${emulator[$arch]:-}" ] || installable+=("$arch")
done
check_debs_installed "${installable[@]}"
for arch in $(shipping tarball); do
  check_tarball "$(tarball_of "$arch")" "$arch"
done
for target in $(shipping zip); do
  check_zip "dist/tribonacci-${version}-$target.zip"
done
validate_sboms
check_source_tarball "dist/tribonacci-${version}.tar.gz"
check_reprotest "dist/tribonacci-${version}.tar.gz"
ls -l dist
