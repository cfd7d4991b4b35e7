#!/usr/bin/env bash
# Checks what a user installs: the install tree (a stripped program, the
# manual page compressed, the copyright and the changelog), the manual page,
# the Debian package, its control fields and, when lintian is installed, its
# verdict, and the packaged program on a small airport, driven by redirected
# input as a script would drive it.
#
# Usage: packaging/check_package.sh [BUILD_DIR]
# BUILD_DIR (default: build) must be configured and built. Needs no root:
# everything happens in a temporary directory that is removed at the end.
set -euo pipefail

fail() {
  echo "check_package: FAIL: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

build=${1:-build}
[[ -f $build/CMakeCache.txt && -f $build/CPackConfig.cmake ]] ||
  fail "$build is not a configured build directory"
build=$(cd "$build" && pwd)
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^project(tavrin VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $version ]] || fail "no project version in $source_dir/CMakeLists.txt"
# The programs of the package, each with its manual page man/<program>.1,
# in English and in every language of man/ (man/de/<program>.1).
programs=(tavrin tavrin-batch)
languages=(de)
for program in "${programs[@]}"; do
  [[ -x $build/$program ]] || fail "$build/$program is not built"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The manual page of program $2 (in language $3, English without) renders
# without a single warning, for print and terminal. A compressed page is
# checked as it comes out of the archive.
check_manual() {
  local page=$1 program=$2 language=${3:-} out
  if [[ $page == *.gz ]]; then
    zcat "$page" >"$work/page.1" || fail "$page is no gzip file"
    page=$work/page.1
  fi
  out=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $out"
  [[ -z $out ]] || fail "groff warns on $page:"$'\n'"$out"
  out=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff -Tutf8 failed on $page: $out"
  [[ -z $out ]] || fail "groff -Tutf8 warns on $page:"$'\n'"$out"
  out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man failed on $page: $out"
  [[ -z $out ]] || fail "man warns on $page:"$'\n'"$out"
  local text
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  local section sections=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS")
  [[ $program != tavrin ]] || sections+=(FILES "SCRIPTED USE" DIAGNOSTICS)
  [[ $language != de ]] || sections=(BEZEICHNUNG ÜBERSICHT BESCHREIBUNG EXIT-STATUS)
  [[ $language != de || $program != tavrin ]] || sections+=(DATEIEN SKRIPTE DIAGNOSE)
  for section in "${sections[@]}"; do
    grep -q "^$section\$" <<<"$text" || fail "$page has no section $section"
  done
  if [[ $program == tavrin ]]; then
    grep -qF 'N48:14:17.0900  E011:33:09.8316' <<<"$text" ||
      fail "$page does not show the default reference point"
  fi
  grep -q "^\.TH ${program^^} 1 [^ ]* \"TAVRIN $version\"" "$page" ||
    fail "$page is not the manual page of $program in version $version"
}

# A program without symbols and debugging information.
check_stripped() {
  local program=$1 sections
  [[ $(file -b "$program") == *", stripped"* ]] || fail "$program is not stripped: $(file -b "$program")"
  sections=$(readelf -SW "$program" | { grep -oE '\.(debug[a-z_.]*|symtab)' || true; } | sort -u | tr '\n' ' ')
  [[ -z $sections ]] || fail "$program still has the sections $sections"
}

# The installed files of a tree rooted at $1 (a prefix, or usr/ of the
# package): the programs, stripped; their manual pages as gzip -9n makes them,
# so without the source's name and time; the copyright in the
# machine-readable format with the holders and the text of LICENSE; the
# changelog of this version.
check_tree() {
  local root=$1 program page copyright changelog logged
  for program in "${programs[@]}"; do
    [[ -f $root/bin/$program && -x $root/bin/$program ]] || fail "no executable $root/bin/$program"
    check_stripped "$root/bin/$program"
    page=$root/share/man/man1/$program.1.gz
    [[ -f $page ]] || fail "no manual page $page"
    [[ ! -e ${page%.gz} ]] || fail "an uncompressed manual page beside $page"
    gzip -9n -c "$source_dir/man/$program.1" | cmp -s - "$page" ||
      fail "$page is not man/$program.1 compressed by gzip -9n"
    for language in "${languages[@]}"; do
      page=$root/share/man/$language/man1/$program.1.gz
      [[ -f $page ]] || fail "no manual page $page"
      gzip -9n -c "$source_dir/man/$language/$program.1" | cmp -s - "$page" ||
        fail "$page is not man/$language/$program.1 compressed by gzip -9n"
    done
  done

  copyright=$root/share/doc/tavrin/copyright
  [[ -f $copyright ]] || fail "no $copyright"
  local format='Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
  [[ $(head -n 1 "$copyright") == "$format" ]] || fail "$copyright is not in the machine-readable format"
  grep -qx 'Files: \*' "$copyright" || fail "$copyright has no paragraph for all files"
  grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
    fail "$copyright does not name the holders that LICENSE names"
  # The MIT licence goes by Debian's short name Expat: named for the files,
  # then given in full, a blank line written as " .".
  awk '/^License: Expat$/ { n++; next } n == 2 && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
       n == 2 && !/^ / { exit }' "$copyright" >"$work/licence.txt"
  diff "$work/licence.txt" <(sed -n '/^Permission/,$p' "$source_dir/LICENSE") >"$work/licence.diff" ||
    fail "$copyright does not give the licence of LICENSE:"$'\n'"$(cat "$work/licence.diff")"

  changelog=$root/share/doc/tavrin/changelog.gz
  [[ -f $changelog ]] || fail "no $changelog"
  gzip -9n -c "$source_dir/packaging/changelog" | cmp -s - "$changelog" ||
    fail "$changelog is not packaging/changelog compressed by gzip -9n"
  logged=$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version 2>"$work/changelog.err") &&
    [[ ! -s $work/changelog.err ]] || fail "$changelog is no Debian changelog: $(cat "$work/changelog.err")"
  [[ $logged == "$version" ]] || fail "the changelog's last version is $logged, not $version"
}

step "install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
check_tree "$prefix"
# man finds each page where it was installed, by name.
for program in "${programs[@]}"; do
  found=$(MANPATH=$prefix/share/man man -w "$program" 2>&1) || fail "man -w $program: $found"
  [[ $found == "$prefix/share/man/man1/$program.1.gz" ]] || fail "man -w $program gives $found"
  for language in "${languages[@]}"; do
    found=$(MANPATH=$prefix/share/man man -L "$language" -w "$program" 2>&1) ||
      fail "man -L $language -w $program: $found"
    [[ $found == "$prefix/share/man/$language/man1/$program.1.gz" ]] ||
      fail "man -L $language -w $program gives $found"
  done
done

step "manual pages"
for program in "${programs[@]}"; do
  check_manual "$source_dir/man/$program.1" "$program"
  for language in "${languages[@]}"; do
    check_manual "$source_dir/man/$language/$program.1" "$program" "$language"
  done
done

step "Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/package/tavrin_${version}_${arch}.deb
[[ -f $deb ]] || fail "no $(basename "$deb"); cpack made: $(ls "$work/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tavrin ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@example\.(org|com|net)\>$ ]] ||
  fail "Maintainer '$(field Maintainer)' is no name with an address at an example domain"
# The dependencies come from dpkg-shlibdeps: the C and C++ run-time libraries
# with their least versions.
depends=$(field Depends)
[[ $depends =~ (^|, )libc6\ \(\>=\ [0-9] ]] || fail "Depends '$depends' lacks libc6 (>= ...)"
[[ $depends =~ (^|, )libstdc\+\+6\ \(\>=\ [0-9] ]] ||
  fail "Depends '$depends' lacks libstdc++6 (>= ...)"
description=$(field Description)
[[ $(head -n 1 <<<"$description") =~ [a-z] ]] || fail "no one-line description"
(($(wc -l <<<"$description") > 1)) || fail "no long description"

# Exactly the programs, their manual pages, the copyright and the changelog,
# owned by root, with the usual modes.
contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$contents" | sort)
expected=$({
  for program in "${programs[@]}"; do
    echo "-rwxr-xr-x root/root ./usr/bin/$program"
    echo "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz"
    for language in "${languages[@]}"; do
      echo "-rw-r--r-- root/root ./usr/share/man/$language/man1/$program.1.gz"
    done
  done
  echo '-rw-r--r-- root/root ./usr/share/doc/tavrin/copyright'
  echo '-rw-r--r-- root/root ./usr/share/doc/tavrin/changelog.gz'
} | sort)
[[ $files == "$expected" ]] || fail "unexpected package contents:"$'\n'"$contents"

root=$work/root
dpkg-deb -x "$deb" "$root"
check_tree "$root/usr"
for program in "${programs[@]}"; do
  check_manual "$root/usr/share/man/man1/$program.1.gz" "$program"
  for language in "${languages[@]}"; do
    check_manual "$root/usr/share/man/$language/man1/$program.1.gz" "$program" "$language"
    # man shows the German page of the package, by name.
    found=$(MANPATH=$root/usr/share/man man -L "$language" -w "$program" 2>&1) &&
      [[ $found == "$root/usr/share/man/$language/man1/$program.1.gz" ]] ||
      fail "man -L $language $program from the package gives $found"
  done
done
tavrin=$root/usr/bin/tavrin

# lintian, where it is installed, finds no error; what else it says is shown.
if command -v lintian >/dev/null; then
  step "lintian"
  status=0
  lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian.log" || true
  ((status != 1)) && ! grep -q '^E: ' "$work/lintian.log" ||
    fail "lintian reports errors on $(basename "$deb")"
  ((status == 0)) || fail "lintian failed with status $status"
else
  step "lintian is not installed: not run"
fi

step "packaged program on a small airport"
run=$work/run
mkdir "$run"
crlf() { printf '%s\r\n' "$@"; }
crlf '; Fixture airport' \
  'Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:30:00 )' \
  'RefPoint 2 N48:14:17.0900 E011:33:09.8316 rel 22' \
  'Area( 5 N48:14:17.0900 E011:33:09.8316 22 )' \
  'AreaMX( N48:14:17.0900 E011:33:09.8316 )' \
  'RunwayData N48:00:00.0000 E011:33:58.4316' \
  'Macro( runway.api N48:14:17.0900    E011:33:09.8316 )' \
  '' \
  'EndA' >"$run/ARPT.SCA"
# The reference point itself moves by 0 and lands on the grid of the
# program's numbers; a latitude of 48:00:00 is a point like any other, its
# distance east of the reference laid off again; AreaMX and lines without a
# keyword are copied as they are.
crlf '; Fixture airport' \
  'Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:30:00 )' \
  'RefPoint 2 N48:14:17.0937  E011:33:9.8320 rel 22 ' \
  'Area( 5 N48:14:17.0937  E011:33:9.8320 22 ) ' \
  'AreaMX( N48:14:17.0900 E011:33:09.8316 )' \
  'RunwayData N48:0:0  E011:33:58.4296 ' \
  'Macro( runway.api N48:14:17.0937  E011:33:9.8320 ) ' \
  '' \
  'EndA' >"$work/expected.SCA"

# Runs the packaged program in the fixture directory with its standard input
# and output redirected to files, as a script runs it; prints the exit status.
run_tavrin() {
  local answers=$1 log=$2 status=0
  printf '%b' "$answers" >"$work/answers"
  (cd "$run" && timeout 30 "$tavrin" <"$work/answers" >"$log" 2>&1) || status=$?
  echo "$status"
}
show() { LC_ALL=C cat -A "$1" | head -c 4000; }

status=$(run_tavrin '\rARPT.SCA\r\r0\r0\r\r\r' "$work/run1.log")
((status == 0)) || fail "exit status $status for a plain run; console:"$'\n'"$(show "$work/run1.log")"
[[ -f $run/OUTPUT.SCA ]] || fail "no OUTPUT.SCA in the current directory"
if ! cmp -s "$run/OUTPUT.SCA" "$work/expected.SCA"; then
  fail "OUTPUT.SCA is not as expected:"$'\n'"$(diff <(show "$work/expected.SCA") \
    <(show "$run/OUTPUT.SCA"))"
fi
# The console output, redirected, is code page 850 (0x84 is a-umlaut): the
# count holds the reference run and the four rewritten statements.
summary=$(printf '%24s5  Anweisungen ge\x84ndert' '')
LC_ALL=C grep -aqF "$summary" "$work/run1.log" ||
  fail "no summary '5  Anweisungen geaendert' in code page 850; console:"$'\n'"$(show "$work/run1.log")"
LC_ALL=C grep -aqF 'Ausgabedatei: OUTPUT.SCA' "$work/run1.log" || fail "the summary names no OUTPUT.SCA"

# The packaged tavrin-batch writes the same bytes.
(cd "$run" && timeout 30 "$root/usr/bin/tavrin-batch" -q -n 0 -e 0 -o batch ARPT.SCA) ||
  fail "the packaged tavrin-batch failed"
cmp -s "$run/batch/ARPT.SCA" "$work/expected.SCA" || fail "tavrin-batch wrote other bytes than tavrin"

# A second run keeps the first result and writes OUTPUT1.SCA.
cp "$run/OUTPUT.SCA" "$work/first.SCA"
status=$(run_tavrin '\rARPT.SCA\r\r0\r0\r\r\r' "$work/run2.log")
((status == 0)) || fail "exit status $status for a second run; console:"$'\n'"$(show "$work/run2.log")"
cmp -s "$run/OUTPUT.SCA" "$work/first.SCA" || fail "the second run changed OUTPUT.SCA"
cmp -s "$run/OUTPUT1.SCA" "$work/expected.SCA" || fail "the second run did not write OUTPUT1.SCA"
LC_ALL=C grep -aqF 'Ausgabedatei: OUTPUT1.SCA' "$work/run2.log" ||
  fail "the summary of the second run names no OUTPUT1.SCA"

# A missing file: the error report and exit status 255, no output file.
status=$(run_tavrin '\rMISSING.SCA\r\r0\r0\r\r' "$work/run3.log")
((status == 255)) || fail "exit status $status for a missing file, not 255"
LC_ALL=C grep -aqE 'Datei nicht gefunden in Zeile 0 von Modul TAVRIN   an Adresse [0-9A-F]{4}:[0-9A-F]{4}' \
  "$work/run3.log" || fail "no error report for a missing file; console:"$'\n'"$(show "$work/run3.log")"
[[ ! -e $run/OUTPUT2.SCA ]] || fail "a run with a missing file made OUTPUT2.SCA"

# Input that ends while an answer is read: error 62 (0x81 is u-umlaut).
status=$(run_tavrin '\r' "$work/run4.log")
((status == 255)) || fail "exit status $status at the end of the input, not 255"
LC_ALL=C grep -aqF "$(printf 'Eingabe \x81ber das Ende der Datei hinaus')" "$work/run4.log" ||
  fail "no report of error 62 at the end of the input; console:"$'\n'"$(show "$work/run4.log")"

echo "check_package: all checks passed ($(basename "$deb"))"
