#!/usr/bin/env bash
# The Windows programs against the Linux programs, run by Wine: each run is
# made twice, in two fresh directories holding the same files, once with the
# Linux build's program and once with the Windows build's, keyboard and
# console redirected to files; the console bytes, the exit code and every
# file the run leaves must be the same bytes.
#   compare_with_linux.sh LINUX_BUILD WINDOWS_BUILD
# Each run is waited for to its end (bounded): a program under Wine reads its
# keyboard through Wine's own descriptors, so nothing else can be watched.
set -uo pipefail
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
wine=$(command -v wine64 || command -v wine) || { echo "no wine"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$scratch/prefix}
mkdir -p "$WINEPREFIX"
"$wine" "$windows/tavrin.exe" --version >/dev/null 2>&1  # the prefix made once, before timing

# Fixtures: the sample airfield, a generated scenery of many airports, and a
# file of hostile line ends and bytes.
fixtures=$scratch/fixtures
mkdir -p "$fixtures"
cp "$source_dir/examples/EBERSMOR.SCA" "$fixtures/"
"$linux/bench/make_corpus" 300K >"$fixtures/CORPUS.SCA"
{
  printf 'Header( 1 N48:40:00 N48:30:00 E011:20:00 E011:10:00 )\r\n'
  printf 'RefPoint( rel 0x1234 0.5 N48:37:02.4500 E011:13:48.1200 )\n'
  printf 'Area( 5 N48:37:02.45 E011:13:48.12 22 )\r'
  printf 'area( 5 n48:37:02 e011:13:48 22 )\r\n'
  printf 'Macro( x.api N48:37:0 E011:13:0 \0 )\r\n'
  printf 'RunwayData( S09:03:00.5 W001:02:03.999 )\r\n'
  printf 'Area( 5 22 )\r\n'
  printf 'AreaMX( N48:37:02 E011:13:48 )\r\n'
  printf 'Area( N89:59:59.9999 E179:59:59.9999 )\r\n'
  printf '\r\n\r\n; \xe4\xf6\xfc\x84\x94\x81\xe1\r\n'
  printf 'Area( N48:37:02.4500 E011:13:48.1200 )\x1aafter the end\r\n'
} >"$fixtures/HOSTILE.SCA"

# Latitudes that a shift takes beyond 114.6 degrees (2 radians), where the
# program's own cosine first reduces the angle by its multiple of pi/2 (the
# C libraries' cosl give different last bits for many of them).
python3 - "$fixtures/FAR.SCA" <<'PY'
import random, sys
random.seed(9)
lines = ["Area( 5 N00:00:00.0000 E000:00:00.0000 22 )"]
for _ in range(5000):
    lines.append("Area( 5 %s%02d:%02d:%02d.%04d %s%03d:%02d:%02d.%04d 22 )" % (
        random.choice("NS"), random.randint(40, 99), random.randint(0, 59), random.randint(0, 59),
        random.randint(0, 9999), random.choice("EW"), random.randint(0, 179), random.randint(0, 59),
        random.randint(0, 59), random.randint(0, 9999)))
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY

failures=0
runs=0

# run NAME PROGRAM ANSWERS ARGUMENT... : the one run, compared.
run() {
  local name=$1 program=$2 answers=$3
  shift 3
  runs=$((runs + 1))
  local a=$scratch/$name.linux b=$scratch/$name.windows
  mkdir -p "$a" "$b"
  cp "$fixtures"/* "$a/"
  cp "$fixtures"/* "$b/"
  [[ -n ${SETUP:-} ]] && (cd "$a" && eval "$SETUP") && (cd "$b" && eval "$SETUP")
  printf '%b' "$answers" >"$scratch/$name.keys"
  local la lb
  (cd "$a" && timeout 120 "$linux/$program" "$@" <"$scratch/$name.keys" >"$scratch/$name.out.linux" \
    2>"$scratch/$name.err.linux")
  la=$?
  # GLOB: the Windows program's arguments, which it expands itself as a
  # POSIX shell expanded the Linux program's; words as in the shell, quotes
  # and all, but no pattern expanded here (Wine writes a word with a blank
  # between quotes on the Windows command line, the others as they are).
  if [[ -n ${GLOB:-} ]]; then
    local -a words
    set -f
    eval "words=($GLOB)"
    set +f
    set -- "${words[@]}"
  fi
  (cd "$b" && timeout 120 "$wine" "$windows/$program.exe" "$@" <"$scratch/$name.keys" \
    >"$scratch/$name.out.windows" 2>"$scratch/$name.err.windows")
  lb=$?
  # A report raised in a platform file names that file's place: the
  # address of the Windows file differs, and only such a run masks it.
  if [[ -n ${MASK:-} ]]; then
    sed -i 's/ an Adresse [0-9A-F]\{4\}:[0-9A-F]\{4\}/ an Adresse ####:####/' \
      "$scratch/$name.out.linux" "$scratch/$name.out.windows"
  fi
  local bad=""
  [[ $la == "$lb" ]] || bad+=" exit code $la against $lb;"
  cmp -s "$scratch/$name.out.linux" "$scratch/$name.out.windows" || bad+=" standard output;"
  cmp -s "$scratch/$name.err.linux" "$scratch/$name.err.windows" || bad+=" standard error;"
  diff -r "$a" "$b" >"$scratch/$name.diff" 2>&1 || bad+=" files: $(head -c 300 "$scratch/$name.diff");"
  if [[ -n $bad ]]; then
    failures=$((failures + 1))
    echo "FAIL $name:$bad"
    diff <(od -c "$scratch/$name.out.linux") <(od -c "$scratch/$name.out.windows") | head -20
    diff <(od -c "$scratch/$name.err.linux") <(od -c "$scratch/$name.err.windows") | head -20
  else
    echo "ok   $name (exit $la)"
  fi
}

walk='\r\nEBERSMOR.SCA\r\nN48:37:02.4500  E011:13:48.1200\r\n3600\r\n0\r\n\r\n\r\n\r\n'

# The dialogue: the walk-through with each line end of the answers.
run walk-crlf tavrin "$walk"
run walk-lf tavrin '\nEBERSMOR.SCA\nN48:37:02.4500  E011:13:48.1200\n3600\n0\n\n\n\n'
run walk-cr tavrin '\rEBERSMOR.SCA\rN48:37:02.4500  E011:13:48.1200\r3600\r0\r\r\r\r'
# Answers: the hint's point taken, south and west, a shift refused and asked
# again, editing keys and control bytes in a redirected answer (both of these
# end at the keyboard's end, masked).
run hint-point tavrin '\r\nEBERSMOR.SCA\r\n\r\n-1800.5\r\n-7200\r\n\r\n\r\n\r\n'
MASK=1 run limit-refused tavrin '\r\nEBERSMOR.SCA\r\nN48:37:02.4500  E011:13:48.1200\r\n999999\r\n0\r\n\r\n0\r\n0\r\n\r\n\r\n\r\n'
MASK=1 run edited-answers tavrin '\r\nEBERX\bSMOR.SCA\r\nN48:37:02.4500\tE011:13:48.1200\r\n1e3\r\n"12"\r\n\r\n\r\n\r\n'
run corpus tavrin '\r\nCORPUS.SCA\r\nN48:00:00  E011:00:00\r\n12.75\r\n-3.5\r\n\r\n\r\n\r\n'
run far-latitudes tavrin '\r\nFAR.SCA\r\nN00:00:00  E000:00:00\r\n320000\r\n1234.5\r\n\r\n\r\n\r\n'
run hostile tavrin '\r\nHOSTILE.SCA\r\nN48:37:02.4500  E011:13:48.1200\r\n3600\r\n3600\r\n\r\n\r\n\r\n\r\n\r\n\r\n'
# The output name: the first free OUTPUTn.SCA, never replacing one.
SETUP='printf old > OUTPUT.SCA; printf old > OUTPUT1.SCA; mkdir OUTPUT2.SCA' \
  run output-name tavrin "$walk"
# The errors and their exit codes: a missing file, a missing directory, the
# keyboard ending early (raised by the terminal layer, so masked), a bad name.
run missing-file tavrin '\r\nNOSUCH.SCA\r\nN48:37:02.4500  E011:13:48.1200\r\n1\r\n1\r\n\r\n\r\n'
run missing-path tavrin '\r\nnone/EBERSMOR.SCA\r\nN48:37:02.4500  E011:13:48.1200\r\n1\r\n1\r\n\r\n\r\n'
MASK=1 run keyboard-ends tavrin '\r\nEBERSMOR.SCA\r\nN48:37:02'
run bad-name tavrin '\r\nEBER*.SCA\r\nN48:37:02.4500  E011:13:48.1200\r\n1\r\n1\r\n\r\n\r\n'
MASK=1 run empty-keyboard tavrin ''
# The arguments.
run help tavrin '' --help
run version tavrin '' --version
run other-argument tavrin "$walk" --other

# tavrin-batch: its reports, its summaries, its map, its errors.
run batch-move tavrin-batch '' -r 'N48:37:02.4500  E011:13:48.1200' -n 3600 -e -120.5 \
  -o moved -m map.svg EBERSMOR.SCA HOSTILE.SCA CORPUS.SCA
run batch-target tavrin-batch '' -t 'N50:00:00 E010:00:00' EBERSMOR.SCA
run batch-quiet tavrin-batch '' -q -n 1 -e 1 EBERSMOR.SCA
SETUP='mkdir moved; printf old > moved/EBERSMOR.SCA' \
  run batch-existing tavrin-batch '' -n 1 -e 1 EBERSMOR.SCA HOSTILE.SCA
run batch-missing tavrin-batch '' -n 1 -e 1 NOSUCH.SCA EBERSMOR.SCA
GLOB='-n 2 -e 2 *.sca' run batch-wildcard tavrin-batch '' -n 2 -e 2 CORPUS.SCA EBERSMOR.SCA FAR.SCA \
  HOSTILE.SCA
# The patterns the Windows program expands itself: in Windows' letter case,
# on the long names only (X.SCAX not by its short name), a hidden name left
# out (Wine hides the names that begin with a dot, as the shell leaves them
# out), a name beyond ASCII, a directory part kept as typed, in the order of
# the capitals; a pattern without a match, or between quotes, as typed.
SETUP='for n in A.SCA b.sca X.SCAX Müller.SCA .Versteckt.SCA; do cp EBERSMOR.SCA "$n"; done
  mkdir Szenerie; cp EBERSMOR.SCA Szenerie/C.SCA; cp EBERSMOR.SCA Szenerie/d.Sca' \
  GLOB='-n 1 -e 1 -o out *.SCA Szenerie/*.sca' run batch-patterns tavrin-batch '' -n 1 -e 1 -o out \
  A.SCA b.sca CORPUS.SCA EBERSMOR.SCA FAR.SCA HOSTILE.SCA Müller.SCA Szenerie/C.SCA Szenerie/d.Sca
GLOB="-n 1 -e 1 -o out *.TXT 'E *.SCA' EBERSMOR.SCA" run batch-patterns-as-typed tavrin-batch '' \
  -n 1 -e 1 -o out '*.TXT' 'E *.SCA' EBERSMOR.SCA
run batch-usage tavrin-batch '' -n 1
run batch-help tavrin-batch '' --help

echo "$runs runs, $failures differ"
((failures == 0))
