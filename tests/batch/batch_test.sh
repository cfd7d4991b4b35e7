#!/usr/bin/env bash
# Whole runs of tavrin-batch: its outputs against the OUTPUT.SCA that tavrin
# writes for the same answers, byte for byte; the shifts -t derives, typed
# into tavrin; the usage errors, the files that fail and what a failure
# leaves; the lines the move leaves behind; --help and --version.
#
# Usage: batch_test.sh TAVRIN TAVRIN_BATCH MAKE_CORPUS WRITE_AIRFIELD GROUP [FAILING_MALLOC]
# GROUP: same-bytes, to-point, usage, failures, reports, hostile, memory, lines
# FAILING_MALLOC: the allocation hook (tests/support/failing_malloc.cpp), for memory
set -uo pipefail

tavrin=$(realpath "$1") batch=$(realpath "$2") make_corpus=$(realpath "$3")
write_airfield=$(realpath "$4") group=$5 failing_malloc=${6:+$(realpath "$6")}
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

crlf() { printf '%s\r\n' "$@"; }

# --- fixtures ---------------------------------------------------------------

fixtures=$work/fixtures
mkdir "$fixtures"
"$write_airfield" "$fixtures/AIRFIELD.SCA" || exit 1
# The line rules at their edges: pairs the move leaves, two keywords in a
# line, a latitude on a whole degree, statements without a pair, a
# hemisphere mark cut at the keyword's N, a last line without a line end.
{
  crlf '; Edge cases of the statement lines' \
    'Header( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )' \
    'LatRange( N48:10:00 N48:20:00 )' \
    'RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )' \
    'Area( 5 N48:14:17.0900 E011:33:58.4316 22 ) ; Macro( x.api N48:14:18 E011:33:59 )' \
    'RunwayData N48:00:00.0000 E011:33:58.4316' \
    ';area of the apron' \
    'Area( 5 )' \
    'AreaMX( 5 N48:14:17.0900 E011:33:09.8316 12 )' \
    'REFPOINT( 2 S00:00:30.0000 W000:00:30.0000 )' \
    'macro( m.api N48:14:17.0900    E011:33:09.8316 )' \
    'Area( 5 N48:14:17.0900 E011:33:09.8316 )text-after' \
    '    Points( 1 2 3 )'
  printf 'EndA'
} >"$fixtures/EDGES.SCA"
# Both sides of the equator and of the zero meridian.
crlf 'Header( 1 N00:10:00 S00:10:00 E000:10:00 W000:10:00 )' \
  'RefPoint( 1 N00:00:30.0000 W000:00:30.0000 )' \
  'Area( 5 S00:00:10.5000 E000:00:10.2500 22 )' \
  'RunwayData( S33:56:46.0000 E151:10:38.0000 A 1500 )' \
  'Macro( a.api N40:38:23.0000 W073:46:44.0000 0 )' \
  'Area( 5 -01:02:03.0000 -002:03:04.0000 )' >"$fixtures/SOUTH.SCA"
crlf '; nothing to move here' >"$fixtures/NOTE.SCA"
: >"$fixtures/EMPTY.SCA"
# The file channels' line rules: a lone LF, a NUL, CR alone, a Ctrl-Z.
printf 'Area( 5 N48:14:17.09 E011:33:58.43 )\nRefPoint( 1 N48:14:17.0900\000 E011:33:09.8316 )\rMacro( m N48:14:05.25 E011:33:41.75 )\r\n\032Area( 9 N01:01:01 E001:01:01 )\r\n' \
  >"$fixtures/LINES.SCA"
"$make_corpus" 1M >"$fixtures/CORPUS.SCA" || exit 1
# The statement lines of the table both programs are held against.
lines_table=$(dirname "$0")/../support/statement_lines.txt
sed -n 's/^< //p' "$lines_table" | while IFS= read -r line; do
  printf '%b\r\n' "$line"
done >"$fixtures/STATEMENTS.SCA"

# --- running the programs ---------------------------------------------------

# Runs tavrin in DIR on FILE with the reference (empty: Enter alone) and the
# two shifts, then Enter for every wait that follows: the reference point's,
# one per statement without coordinates, the last. Leaves DIR/OUTPUT.SCA.
run_tavrin() {
  local dir=$1 file=$2 reference=$3 north=$4 east=$5
  rm -f "$dir/OUTPUT.SCA"
  {
    printf '\r%s\r%s\r%s\r%s\r' "$file" "$reference" "$north" "$east"
    printf '\r%.0s' $(seq 300)
  } >"$dir/answers"
  (cd "$dir" && timeout 60 "$tavrin" <answers >console.txt 2>&1)
}

# Runs tavrin-batch in DIR with the arguments; its standard output in
# DIR/out.txt, its standard error in DIR/err.txt; gives its exit status.
run_batch() {
  local dir=$1
  shift
  (cd "$dir" && timeout 60 "$batch" "$@" >out.txt 2>err.txt)
}

fresh() {
  local dir
  dir=$(mktemp -d "$work/run-XXXXXX")
  echo "$dir"
}

# --- the same bytes as tavrin -----------------------------------------------

# FIXTURE REFERENCE NORTH EAST: both programs on the same file with the same
# answers; the outputs must be equal byte for byte.
same_as_tavrin() {
  local fixture=$1 reference=$2 north=$3 east=$4 dir
  dir=$(fresh)
  cp "$fixtures/$fixture" "$dir/"
  local what="$fixture with '$reference' $north $east"
  run_tavrin "$dir" "$fixture" "$reference" "$north" "$east" ||
    { fail "$what: tavrin failed: $(tail -c 300 "$dir/console.txt")"; return; }
  # -r '' is tavrin's default, as Enter alone at its question.
  run_batch "$dir" -r "$reference" -n "$north" -e "$east" "$fixture" ||
    { fail "$what: tavrin-batch exit $?: $(cat "$dir/err.txt")"; return; }
  cmp -s "$dir/OUTPUT.SCA" "$dir/moved/$fixture" || fail "$what: outputs differ"
  cmp -s "$fixtures/$fixture" "$dir/$fixture" || fail "$what: the input changed"
}

group_same_bytes() {
  local answers=(
    "|0|0"
    "|3600|-1800"
    "|146000|0"
    "|-180000|-50000"                                 # to the south, across the equator
    "S33:56:46.0000  E151:10:38.0000|7200|-600000"    # across the zero meridian
    "N00:00:30.0000  W000:00:30.0000|-60|60"          # both, near the crossings
    "N40:38:23.0000  W073:46:44.0000|0.5|-0.25"
    "RefPoint( 7 :L1 0.5 N48:14:17.09 E011:33:09.83 )|1.5E3|-90.5"
    "N48:00:00  E011:00:00|60|0"                      # a whole-degree reference
  )
  local fixture entry reference north east
  for fixture in AIRFIELD.SCA EDGES.SCA SOUTH.SCA NOTE.SCA EMPTY.SCA LINES.SCA CORPUS.SCA \
    STATEMENTS.SCA; do
    for entry in "${answers[@]}"; do
      IFS='|' read -r reference north east <<<"$entry"
      same_as_tavrin "$fixture" "$reference" "$north" "$east"
    done
  done

  # Several files in one run, each as tavrin writes it alone.
  local dir
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$fixtures/SOUTH.SCA" "$fixtures/CORPUS.SCA" "$dir/"
  run_batch "$dir" -r '' -n 3600 -e -1800 -o out AIRFIELD.SCA SOUTH.SCA CORPUS.SCA ||
    fail "three files: exit $?: $(cat "$dir/err.txt")"
  local file
  for file in AIRFIELD.SCA SOUTH.SCA CORPUS.SCA; do
    run_tavrin "$dir" "$file" "" 3600 -1800
    cmp -s "$dir/OUTPUT.SCA" "$dir/out/$file" || fail "three files: $file differs from tavrin's"
  done

  # A shift the limit refuses: a usage error, the dialogue's message, no file.
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/"
  run_batch "$dir" -r '' -n 147900 -e 0 AIRFIELD.SCA
  local status=$?
  ((status == 2)) || fail "refused shift: exit $status, not 2"
  grep -qxF 'tavrin-batch: So weit nach Norden gehts nicht !!' "$dir/err.txt" ||
    fail "refused shift: message is $(cat "$dir/err.txt")"
  [[ ! -e $dir/moved ]] || fail "refused shift: the output directory was made"
}

# --- -t: the point the reference lands on -------------------------------------

# REFERENCE TARGET: the shifts -t prints land the reference point on the
# target within the grid of the Single totals, and typed into tavrin give the
# same output.
to_point() {
  local reference=$1 target=$2 dir
  dir=$(fresh)
  local what="-r '$reference' -t '$target'"
  {
    crlf "RefPoint( 1 $reference )"
    cat "$fixtures/AIRFIELD.SCA"
  } >"$dir/REF.SCA"
  run_batch "$dir" -r "$reference" -t "$target" REF.SCA ||
    { fail "$what: exit $?: $(cat "$dir/err.txt")"; return; }
  local north east
  north=$(sed -n 's/^Verschiebung nach Norden: \(.*\) Sekunden$/\1/p' "$dir/out.txt")
  east=$(sed -n 's/^Verschiebung nach Osten: \(.*\) Sekunden$/\1/p' "$dir/out.txt")
  [[ -n $north && -n $east ]] || { fail "$what: no shifts printed: $(cat "$dir/out.txt")"; return; }
  local landed
  landed=$(head -n 1 "$dir/moved/REF.SCA")
  python3 - "$landed" "$target" "$north" "$east" "$dir/landing.txt" <<'EOF' 
import math, re, struct, sys
landed, target, north, east, report = sys.argv[1:]
pair = re.compile(r'([NS-]?)(\d+):(\d+):([\d.]+) +([EW+-]?)0*(\d+):(\d+):([\d.]+)')
def seconds(text):
    m = pair.search(text)
    lat = (int(m[2]) * 60 + int(m[3])) * 60 + float(m[4])
    lon = (int(m[6]) * 60 + int(m[7])) * 60 + float(m[8])
    return (-lat if m[1] in 'S-' and m[1] else lat), (-lon if m[5] in 'W-' and m[5] else lon)
def single(x):
    return struct.unpack('f', struct.pack('f', x))[0]
def ulp(x):
    x = abs(single(x))
    return 2.0 ** (math.frexp(x)[1] - 24) if x else 2.0 ** -149
got, want = seconds(landed), seconds(target)
out = open(report, 'w')
ok = True
for name, g, w, s in (('latitude', got[0], want[0], float(north)), ('longitude', got[1], want[1], float(east))):
    # The grid of the total or of the shift, and the four decimals the
    # written seconds keep (cut, not rounded).
    allowed = max(ulp(w), ulp(s)) + 0.00016
    if abs(g - w) > allowed:
        out.write(f'{name} lands at {g} s, target {w} s, off {abs(g - w)} > {allowed}\n')
        ok = False
sys.exit(0 if ok else 1)
EOF
  (($? == 0)) || fail "$what: $(cat "$dir/landing.txt")"
  # Typed into the dialogue, the printed shifts give the same bytes.
  run_tavrin "$dir" REF.SCA "$reference" "$north" "$east" ||
    { fail "$what: tavrin failed"; return; }
  cmp -s "$dir/OUTPUT.SCA" "$dir/moved/REF.SCA" ||
    fail "$what: tavrin with -n $north -e $east writes other bytes"
}

group_to_point() {
  local cases=(
    "N48:14:17.0900  E011:33:09.8316|N49:00:00 E012:00:00"
    "N48:14:17.0900  E011:33:09.8316|N48:14:17.0900 E011:33:09.8316"
    "N48:14:17.0900  E011:33:09.8316|S33:56:46.5000 W070:47:11.2500"
    "N48:14:17.0900  E011:33:09.8316|N00:00:30.0000 W000:00:30.0000"
    "N48:14:17.0900  E011:33:09.8316|N65:30:15.1234 E100:59:59.9999"
    "S33:56:46.0000  E151:10:38.0000|S01:00:00.5000 E001:00:00.2500"
    "S33:56:46.0000  E151:10:38.0000|S33:00:00.0000 E150:00:00.0000"
    "N40:38:23.0000  W073:46:44.0000|N40:38:24.0000 W073:46:43.0000"
    "N00:00:30.0000  W000:00:30.0000|S00:00:30.0000 E000:00:30.0000"
    "N48:14:17.0900  E011:33:09.8316|N48:14:17.0900 E000:00:00.0000"  # onto the zero meridian
    "N48:14:17.0900  E011:33:09.8316|N5:30:00 E9:30:00"               # one-digit degrees
    "N48:00:00  E011:00:00|N49:00:00 E012:00:00"                      # a whole-degree reference
  )
  local entry reference target
  for entry in "${cases[@]}"; do
    IFS='|' read -r reference target <<<"$entry"
    to_point "$reference" "$target"
  done
}

# --- usage errors, --help, --version -------------------------------------------

# STATUS "FIRST LINE OF STANDARD ERROR (or of standard output for 0)" ARGS...
usage_case() {
  local want=$1 message=$2 dir status
  shift 2
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  mkdir "$dir/sub"
  cp "$fixtures/AIRFIELD.SCA" "$dir/sub/A.SCA"
  : >"$dir/exists.svg"
  run_batch "$dir" "$@"
  status=$?
  local what="tavrin-batch $*"
  ((status == want)) || fail "$what: exit $status, not $want; $(cat "$dir/err.txt")"
  local first
  if ((want == 0)); then first=$(head -n 1 "$dir/out.txt"); else first=$(head -n 1 "$dir/err.txt"); fi
  [[ $first == "$message" ]] || fail "$what: says '$first', not '$message'"
  if ((want == 2)); then
    [[ $(sed -n 2p "$dir/err.txt") == 'tavrin-batch --help zeigt den Aufruf.' ]] ||
      fail "$what: no hint to --help"
    [[ ! -e $dir/moved ]] || fail "$what: the output directory was made"
    [[ $(entries "$dir") == 'A.SCA err.txt exists.svg out.txt sub ' ]] ||
      fail "$what: wrote $(entries "$dir")"
    [[ ! -s $dir/out.txt ]] || fail "$what: wrote to standard output"
  fi
}

group_usage() {
  local p='tavrin-batch: '
  usage_case 0 'Aufruf: tavrin-batch [-r REFERENZ] (-n SEKUNDEN -e SEKUNDEN | -t PUNKT)' --help
  usage_case 0 'Aufruf: tavrin-batch [-r REFERENZ] (-n SEKUNDEN -e SEKUNDEN | -t PUNKT)' -n 1 --help
  usage_case 0 "tavrin-batch $(sed -n 's/^project(tavrin VERSION \([0-9.]*\).*/\1/p' \
    "$(dirname "$0")/../../CMakeLists.txt")" --version
  usage_case 2 "${p}keine Verschiebung: -n und -e oder -t angeben"
  usage_case 2 "${p}keine Verschiebung: -n und -e oder -t angeben" A.SCA
  usage_case 2 "${p}-e/--east fehlt" -n 1 A.SCA
  usage_case 2 "${p}-n/--north fehlt" --east=1 A.SCA
  usage_case 2 "${p}keine Datei angegeben" -n 1 -e 1
  usage_case 2 "${p}-t/--to und -n/-e schließen einander aus" -t 'N49:00:00 E012:00:00' -n 1 A.SCA
  usage_case 2 "${p}-n/--north: keine Zahl: abc" -n abc -e 1 A.SCA
  usage_case 2 "${p}-e/--east: keine Zahl: 1,5" -n 0 -e 1,5 A.SCA
  usage_case 2 "${p}-n/--north: Überlauf: 1E39" -n 1E39 -e 0 A.SCA
  usage_case 2 "${p}unbekannte Option -x" -x -n 0 -e 0 A.SCA
  usage_case 2 "${p}unbekannte Option --bogus" --bogus -n 0 -e 0 A.SCA
  usage_case 2 "${p}Option -n/--north braucht einen Wert" A.SCA -n
  usage_case 2 "${p}Option -m/--map braucht einen Wert" -n 0 -e 0 A.SCA --map
  usage_case 2 "${p}Referenzpunkt ohne Koordinaten: nirgends" -r nirgends -n 0 -e 0 A.SCA
  usage_case 2 "${p}Referenzpunkt: Minuten der Breite unter 0: N48:-1:00 E011:33:09" \
    -r 'N48:-1:00 E011:33:09' -n 0 -e 0 A.SCA
  usage_case 2 "${p}Referenzpunkt: Funktionsaufruf unzulässig: N48:14:17" \
    -r 'N48:14:17' -n 0 -e 0 A.SCA
  usage_case 2 "${p}So weit nach Norden gehts nicht !!" -n 147900 -e 0 A.SCA
  usage_case 2 "${p}So weit nach Süden  gehts nicht !!" -n -500000 -e 0 A.SCA
  usage_case 2 "${p}So weit nach Osten ist es nicht so Sinnvoll !!" -n 0 -e 1300000 A.SCA
  usage_case 2 "${p}So weit nach Westen ist es nicht so Sinnvoll !!" -n 0 -e -1340000 A.SCA
  usage_case 2 "${p}So weit nach Norden gehts nicht !! (-n 153942.9 -e 1610.1685)" \
    -t 'N91:00:00 E012:00:00' A.SCA
  usage_case 2 "${p}-t/--to: keine Koordinaten: Paris" -t Paris A.SCA
  usage_case 2 "${p}zwei Dateien mit dem Namen A.SCA: ihre Ausgaben fielen zusammen" \
    -n 0 -e 0 A.SCA sub/A.SCA
  usage_case 2 "${p}nur Dateien, keine Standardeingabe (-)" -n 0 -e 0 -
  usage_case 2 "${p}leerer Dateiname" -n 0 -e 0 ''
  usage_case 2 "${p}kein Dateiname: sub/.." -n 0 -e 0 sub/..
  usage_case 2 "${p}die Karte exists.svg gibt es schon" -n 0 -e 0 -m exists.svg A.SCA
  usage_case 2 "${p}die Karte moved/A.SCA wäre eine der Ausgaben" -n 0 -e 0 -m moved/A.SCA A.SCA
  usage_case 0 "A.SCA: geändert 5, ohne Koordinaten 0, unverändert 3, Ausgabe moved/A.SCA" \
    -r '' -n 0 -e 0 -m moved/m.svg A.SCA
  # A dry run makes no output directory, so the map cannot go there.
  usage_case 2 "${p}kein Verzeichnis für die Karte: moved" --dry-run -n 0 -e 0 -m moved/m.svg A.SCA
  # Without -r the scenery's own RefPoint, named; none there: the default, said so.
  usage_case 0 "Referenzpunkt: A.SCA:6 N48:14:17.0900 E011:33:09.8316" -n 0 -e 0 A.SCA
  usage_case 0 "Referenzpunkt: sub/A.SCA:6 N48:14:17.0900 E011:33:09.8316" \
    -n 0 -e 0 exists.svg sub/A.SCA
  usage_case 0 "Referenzpunkt: keine RefPoint-Anweisung in den Dateien, Vorgabe N48:14:17.0900  E011:33:09.8316" \
    -n 0 -e 0 exists.svg
  usage_case 2 "${p}kein Verzeichnis für die Karte: nowhere" -n 0 -e 0 -m nowhere/m.svg A.SCA
  usage_case 2 "${p}leeres Ausgabeverzeichnis (-o)" -n 0 -e 0 -o '' A.SCA
  # Names the file channels refuse, found before anything is made.
  usage_case 2 "${p}-o/--output: Dateiname falsch: out,1" -n 0 -e 0 -o out,1 A.SCA
  usage_case 2 "${p}-o/--output: Dateiname falsch: a/b=c" -n 0 -e 0 -o a/b=c A.SCA
  usage_case 2 "${p}-o/--output: Dateiname falsch: o\\x01" -n 0 -e 0 -o $'o\x01' A.SCA
  usage_case 2 "${p}-m/--map: Dateiname falsch: a,b.svg" -n 0 -e 0 -m a,b.svg A.SCA
  usage_case 2 "${p}-m/--map: Dateiname falsch: m[1].svg" -n 0 -e 0 -m 'm[1].svg' A.SCA
  usage_case 2 "${p}-m/--map: Gerät nicht verfügbar: C:x" -n 0 -e 0 -m C:x A.SCA
  usage_case 2 "${p}-m/--map: Dateiname falsch: +;.svg" -n 0 -e 0 -m '+;.svg' A.SCA
  # A shift that cannot be computed is the shift's fault, not the point's.
  usage_case 2 "${p}Verschiebung -n 1e38 -e 0: Funktionsaufruf unzulässig" -n 1e38 -e 0 A.SCA
  usage_case 2 "${p}Verschiebung -n 0 -e -3e38: Überlauf" -n 0 -e -3e38 A.SCA
  usage_case 2 "${p}-t/--to: Funktionsaufruf unzulässig: N48:14:1e38 E1:1:1" \
    -t 'N48:14:1e38 E1:1:1' A.SCA
  # Control bytes of a name are shown escaped.
  usage_case 2 "${p}Referenzpunkt ohne Koordinaten: \\x1B]0;x\\x07 a\\\\b" \
    -r $'\e]0;x\a a\\b' -n 0 -e 0 A.SCA
  usage_case 0 'Aufruf: tavrin-batch [-r REFERENZ] (-n SEKUNDEN -e SEKUNDEN | -t PUNKT)' -h
}

# --- files that fail, and what they leave ----------------------------------------

# The entries of a directory, hidden ones too, one line.
entries() { (cd "$1" && LC_ALL=C ls -A | tr '\n' ' '); }

group_failures() {
  local dir status

  # An unreadable file among readable ones: reported, the others written.
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  cp "$fixtures/SOUTH.SCA" "$dir/C.SCA"
  mkdir "$dir/D.SCA"
  run_batch "$dir" -q -r '' -n 3600 -e -1800 A.SCA B.SCA C.SCA D.SCA
  status=$?
  ((status == 1)) || fail "unreadable files: exit $status, not 1"
  [[ $(cat "$dir/err.txt") == $'B.SCA: Datei nicht gefunden\nD.SCA: Pfad/Datei-Zugriffsfehler' ]] ||
    fail "unreadable files: errors are $(cat "$dir/err.txt")"
  [[ $(entries "$dir/moved") == 'A.SCA C.SCA ' ]] ||
    fail "unreadable files: moved/ holds $(entries "$dir/moved")"
  run_tavrin "$dir" C.SCA "" 3600 -1800
  cmp -s "$dir/OUTPUT.SCA" "$dir/moved/C.SCA" || fail "unreadable files: C.SCA differs"
  if (($(id -u) != 0)); then
    cp "$fixtures/AIRFIELD.SCA" "$dir/E.SCA"
    chmod 000 "$dir/E.SCA"
    run_batch "$dir" -q -n 0 -e 0 -o other E.SCA
    [[ $(cat "$dir/err.txt") == 'E.SCA: Pfad/Datei-Zugriffsfehler' ]] ||
      fail "a file without read rights: $(cat "$dir/err.txt")"
  fi

  # An existing output is never replaced; the others go on.
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  cp "$fixtures/SOUTH.SCA" "$dir/C.SCA"
  mkdir "$dir/moved"
  printf 'kept\r\n' >"$dir/moved/A.SCA"
  run_batch "$dir" -q -n 3600 -e -1800 A.SCA C.SCA
  status=$?
  ((status == 1)) || fail "existing output: exit $status, not 1"
  [[ $(cat "$dir/err.txt") == 'moved/A.SCA: Datei existiert bereits' ]] ||
    fail "existing output: errors are $(cat "$dir/err.txt")"
  [[ $(cat "$dir/moved/A.SCA") == $'kept\r' ]] || fail "existing output: moved/A.SCA was replaced"
  [[ $(entries "$dir/moved") == 'A.SCA C.SCA ' ]] ||
    fail "existing output: moved/ holds $(entries "$dir/moved")"

  # A full medium midway (the file-size limit): the file that fails leaves
  # nothing, not even its temporary file; the small one is written.
  dir=$(fresh)
  cp "$fixtures/CORPUS.SCA" "$dir/BIG.SCA"
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  (cd "$dir" && ulimit -f 64 && exec "$batch" -q -n 3600 -e -1800 BIG.SCA A.SCA >out.txt 2>err.txt)
  status=$?
  ((status == 1)) || fail "full medium: exit $status, not 1"
  [[ $(cat "$dir/err.txt") == 'moved/BIG.SCA: Diskette/Festplatte voll' ]] ||
    fail "full medium: errors are $(cat "$dir/err.txt")"
  [[ $(entries "$dir/moved") == 'A.SCA ' ]] || fail "full medium: moved/ holds $(entries "$dir/moved")"

  # A statement the chain refuses midway: the line named, no output.
  dir=$(fresh)
  crlf 'RefPoint( 1 N48:14:17.0900 E011:33:09.8316 )' '; area at 12:30:45' 'Area( 5 N48:14:17 E011:33:09 )' \
    >"$dir/BAD.SCA"
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  run_batch "$dir" -q -n 0 -e 0 BAD.SCA A.SCA
  status=$?
  ((status == 1)) || fail "refused statement: exit $status, not 1"
  [[ $(cat "$dir/err.txt") == 'BAD.SCA:2: Funktionsaufruf unzulässig' ]] ||
    fail "refused statement: errors are $(cat "$dir/err.txt")"
  [[ $(entries "$dir/moved") == 'A.SCA ' ]] ||
    fail "refused statement: moved/ holds $(entries "$dir/moved")"

  # An output directory that cannot be made.
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  : >"$dir/plain"
  run_batch "$dir" -q -n 0 -e 0 -o plain/out A.SCA
  status=$?
  ((status == 1)) || fail "no output directory: exit $status, not 1"
  [[ $(cat "$dir/err.txt") == 'plain/out: Pfad/Datei-Zugriffsfehler' ]] ||
    fail "no output directory: errors are $(cat "$dir/err.txt")"
  # One that is missing is made, with what is missing above it.
  run_batch "$dir" -n 0 -e 0 -o deep/er/out A.SCA || fail "deep output directory: exit $?"
  [[ -f $dir/deep/er/out/A.SCA ]] || fail "deep output directory: no deep/er/out/A.SCA"

  # A signal while a file is written: the program ends as tavrin does, and
  # the temporary file goes with it.
  local signal number
  for signal in TERM INT HUP; do
    dir=$(fresh)
    "$make_corpus" 60M >"$dir/LONG.SCA"
    (cd "$dir" && exec "$batch" -n 3600 -e -1800 LONG.SCA >out.txt 2>err.txt) &
    local pid=$! tries=0
    until compgen -G "$dir/moved/.LONG.SCA.*" >/dev/null || ((tries++ > 1000)); do sleep 0.005; done
    sleep 0.05
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    number=$(kill -l "$signal")
    ((status == 128 + number)) || fail "SIG$signal: exit $status, not $((128 + number))"
    [[ -z $(entries "$dir/moved") ]] || fail "SIG$signal: moved/ holds $(entries "$dir/moved")"
  done
}

# --- what is reported -------------------------------------------------------------

group_reports() {
  local dir
  dir=$(fresh)
  cp "$fixtures/EDGES.SCA" "$fixtures/AIRFIELD.SCA" "$dir/"
  run_batch "$dir" -n 3600 -e -1800 EDGES.SCA AIRFIELD.SCA || fail "reports: exit $?"
  local want_err
  want_err=$(
    cat <<'EOF'
EDGES.SCA:2: Koordinaten bleiben unverändert: Header
EDGES.SCA:3: Koordinaten bleiben unverändert: LatRange
EDGES.SCA:5: Koordinaten bleiben unverändert: zweites Koordinatenpaar in Area
EDGES.SCA:7: Anweisung ohne Koordinaten: ;area of the apron 
EDGES.SCA:8: Anweisung ohne Koordinaten: Area( 5 ) 
EDGES.SCA:9: Koordinaten bleiben unverändert: AreaMX
AIRFIELD.SCA:3: Koordinaten bleiben unverändert: Header
AIRFIELD.SCA:4: Koordinaten bleiben unverändert: LatRange
AIRFIELD.SCA:13: Koordinaten bleiben unverändert: AreaMX
EOF
  )
  [[ $(cat "$dir/err.txt") == "$want_err" ]] ||
    fail "reports: standard error is"$'\n'"$(cat "$dir/err.txt")"
  local want_out
  want_out=$(
    cat <<'EOF'
Referenzpunkt: EDGES.SCA:4 N48:14:17.0900 E011:33:09.8316
EDGES.SCA: geändert 6, ohne Koordinaten 2, unverändert 4, Ausgabe moved/EDGES.SCA
AIRFIELD.SCA: geändert 5, ohne Koordinaten 0, unverändert 3, Ausgabe moved/AIRFIELD.SCA
EOF
  )
  [[ $(cat "$dir/out.txt") == "$want_out" ]] ||
    fail "reports: standard output is"$'\n'"$(cat "$dir/out.txt")"

  # Both streams in one: each file's warnings before its summary.
  dir=$(fresh)
  cp "$fixtures/EDGES.SCA" "$fixtures/AIRFIELD.SCA" "$dir/"
  (cd "$dir" && "$batch" -n 3600 -e -1800 EDGES.SCA AIRFIELD.SCA >both.txt 2>&1)
  [[ $(sed -n 8p "$dir/both.txt") == "EDGES.SCA: geändert 6, ohne Koordinaten 2, unverändert 4, Ausgabe moved/EDGES.SCA" ]] ||
    fail "reports in one stream:"$'\n'"$(cat "$dir/both.txt")"

  # -q: only the errors.
  dir=$(fresh)
  cp "$fixtures/EDGES.SCA" "$dir/"
  run_batch "$dir" -q -n 3600 -e -1800 EDGES.SCA MISSING.SCA
  (($? == 1)) || fail "-q: exit status not 1"
  [[ ! -s $dir/out.txt ]] || fail "-q: standard output is $(cat "$dir/out.txt")"
  [[ $(cat "$dir/err.txt") == 'MISSING.SCA: Datei nicht gefunden' ]] ||
    fail "-q: standard error is $(cat "$dir/err.txt")"
  run_batch "$dir" -q -o q2 -t 'N49:00:00 E012:00:00' EDGES.SCA || fail "-q -t: exit $?"
  [[ ! -s $dir/out.txt && ! -s $dir/err.txt ]] || fail "-q -t: printed $(cat "$dir/out.txt")"
}

# --- hostile files, names and streams ----------------------------------------------

# Whether a file holds a byte that a terminal takes as a command: a control
# byte other than TAB and LF, or DEL.
holds_controls() { LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$1"; }

group_hostile() {
  local dir status name

  # Names as long as the file system takes: the temporary name fits too,
  # and the output is tavrin's.
  dir=$(fresh)
  for name in "$(printf 'L%.0s' $(seq 237)).SCA" "$(printf 'M%.0s' $(seq 251)).SCA"; do
    cp "$fixtures/AIRFIELD.SCA" "$dir/$name"
    run_batch "$dir" -q -r '' -n 3600 -e -1800 "$name" ||
      { fail "a name of ${#name} bytes: exit $?: $(cat "$dir/err.txt")"; continue; }
    run_tavrin "$dir" "$name" "" 3600 -1800
    cmp -s "$dir/OUTPUT.SCA" "$dir/moved/$name" || fail "a name of ${#name} bytes: differs from tavrin's"
  done
  [[ -z $(ls -A "$dir/moved" | grep '^\.') ]] || fail "long names: a temporary file is left"

  # Control bytes of a line and of names reach no stream raw; a backslash
  # is doubled, so that the text can be found in the file.
  dir=$(fresh)
  printf 'Area( \033]0;pwned\007\033[2J \\ )\r\nHeader( 1 N48:20:00 N48:10:00 E011:40:00 E011:25:00 )\r\n' \
    >"$dir/T.SCA"
  cp "$fixtures/AIRFIELD.SCA" "$dir/a\\b.SCA"
  cp "$fixtures/AIRFIELD.SCA" "$dir/"$'\e[2J'"x.SCA"
  run_batch "$dir" -n 0 -e 0 T.SCA 'a\b.SCA' $'\e[2J'"x.SCA" $'\e]0;t\a.SCA'
  status=$?
  ((status == 1)) || fail "control bytes: exit $status, not 1"
  holds_controls "$dir/err.txt" && fail "control bytes on standard error: $(od -c "$dir/err.txt" | head)"
  holds_controls "$dir/out.txt" && fail "control bytes on standard output: $(od -c "$dir/out.txt" | head)"
  grep -qxF 'T.SCA:1: Anweisung ohne Koordinaten: Area( \x1B]0;pwned\x07\x1B[2J \\ ) ' "$dir/err.txt" ||
    fail "control bytes: the line is shown as $(head -n 1 "$dir/err.txt")"
  grep -qxF '\x1B[2Jx.SCA: Dateiname falsch' "$dir/err.txt" ||
    fail "control bytes: the refused name is shown as $(cat "$dir/err.txt")"
  grep -qxF '\x1B]0;t\x07.SCA: Dateiname falsch' "$dir/err.txt" ||
    fail "control bytes: the missing name is shown as $(cat "$dir/err.txt")"
  grep -qxF 'a\\b.SCA: geändert 5, ohne Koordinaten 0, unverändert 3, Ausgabe moved/a\\b.SCA' \
    "$dir/out.txt" || fail "a backslash: the summary is $(cat "$dir/out.txt")"

  # Standard output that refuses its bytes: the reason, exit 1, the outputs stay.
  local shift
  for shift in "-n|1|-e|1" "-t|N49:00:00 E012:00:00"; do
    local args
    IFS='|' read -r -a args <<<"$shift"
    dir=$(fresh)
    cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
    (cd "$dir" && "$batch" "${args[@]}" A.SCA >/dev/full 2>err.txt)
    status=$?
    ((status == 1)) || fail "standard output full (${args[*]}): exit $status, not 1"
    [[ $(grep -c 'Standardausgabe' "$dir/err.txt") == 1 ]] &&
      grep -qxF 'Standardausgabe: Diskette/Festplatte voll' "$dir/err.txt" ||
      fail "standard output full (${args[*]}): $(cat "$dir/err.txt")"
    [[ -s $dir/moved/A.SCA ]] || fail "standard output full (${args[*]}): the output is gone"
  done

  # Inputs that are no files: reported at once, the others moved.
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  mkfifo "$dir/F.SCA"
  run_batch "$dir" -q -n 0 -e 0 F.SCA /dev/zero A.SCA
  status=$?
  ((status == 1)) || fail "no files: exit $status, not 1"
  [[ $(cat "$dir/err.txt") == $'F.SCA: keine Datei\n/dev/zero: keine Datei' ]] ||
    fail "no files: $(cat "$dir/err.txt")"
  [[ $(entries "$dir/moved") == 'A.SCA ' ]] || fail "no files: moved/ holds $(entries "$dir/moved")"

  # The map names a file not written with one conversion of each text: a
  # name in code page 850 and the German message both in UTF-8.
  dir=$(fresh)
  crlf '; area at 12:30:45' >"$dir/"$'\x84'".SCA"
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  run_batch "$dir" -q -n 0 -e 0 -m m.svg $'\x84'".SCA" A.SCA
  grep -qF '>ä.SCA:1: Funktionsaufruf unzulässig<' "$dir/m.svg" ||
    fail "the map's list of files not written: $(grep -o 'Nicht geschrieben.*' "$dir/m.svg")"

  # What a killed run leaves is removed by the next run into the directory,
  # which says so; a temporary file that its writer holds locked is left.
  dir=$(fresh)
  "$make_corpus" 60M >"$dir/LONG.SCA"
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  (cd "$dir" && exec "$batch" -q -n 3600 -e -1800 LONG.SCA >out.txt 2>err.txt) &
  local pid=$! tries=0
  until compgen -G "$dir/moved/.LONG.SCA.*" >/dev/null || ((tries++ > 1000)); do sleep 0.005; done
  kill -s KILL "$pid"
  { wait "$pid"; } 2>/dev/null
  local left
  left=$(cd "$dir/moved" && ls -A)
  [[ $left == .LONG.SCA.tavrin-batch-$pid ]] || fail "SIGKILL left '$left'"
  : >"$dir/moved/.held.SCA.tavrin-batch-1"
  : >"$dir/moved/.other.tavrin-batch-x"
  flock "$dir/moved/.held.SCA.tavrin-batch-1" -c "cd '$dir' && '$batch' -n 0 -e 0 A.SCA >out.txt 2>err.txt"
  status=$?
  ((status == 0)) || fail "leftovers: exit $status"
  grep -qxF "moved/$left: übrig gebliebene temporäre Datei entfernt" "$dir/err.txt" ||
    fail "leftovers: the removal is not told: $(cat "$dir/err.txt")"
  [[ $(entries "$dir/moved") == '.held.SCA.tavrin-batch-1 .other.tavrin-batch-x A.SCA ' ]] ||
    fail "leftovers: moved/ holds $(entries "$dir/moved")"
}

# --- memory that runs short ----------------------------------------------------------

# One allocation failed, of malloc and of operator new, for every N from 1 to
# the last of a run with -m (with and without -q): every run ends with exit 0,
# or with exit 1 and the report of exhausted memory on a line of its own; no
# abort, no usage error; what is written is whole, and no temporary file stays.
group_memory() {
  if [[ -z $failing_malloc ]] || ldd "$batch" | grep -q libasan; then
    echo "memory: skipped, no allocation hook (or the address sanitizer's allocator)"
    exit 77
  fi
  local dir
  dir=$(fresh)
  cp "$fixtures/AIRFIELD.SCA" "$dir/A.SCA"
  crlf 'RefPoint( 1 N48:14:17.0900 E011:33:09.8316 )' 'Area( 5 N48:14:18 E011:33:10 22 )' >"$dir/D.SCA"
  cp "$fixtures/EDGES.SCA" "$dir/E.SCA"
  local args=(-r 'N48:14:17.0900  E011:33:09.8316' -n 3600 -e -1800 -m m.svg A.SCA D.SCA E.SCA)
  (cd "$dir" && TAVRIN_ALLOCATION_COUNTS=counts LD_PRELOAD=$failing_malloc "$batch" "${args[@]}" \
    >whole.out 2>whole.err) || { fail "memory: the whole run failed"; return; }
  mv "$dir/moved" "$dir/whole"
  mv "$dir/m.svg" "$dir/whole.svg"
  local mallocs news
  read -r mallocs news <"$dir/counts"
  ((mallocs > 50 && news > 50)) || fail "memory: only $mallocs mallocs and $news news counted"
  local kind last n quiet status line
  for kind in MALLOC NEW; do
    last=$mallocs
    [[ $kind == NEW ]] && last=$news
    for quiet in -q ""; do
      for ((n = 1; n <= last; n++)); do
        rm -rf "$dir/moved" "$dir/m.svg"
        (cd "$dir" && env LD_PRELOAD="$failing_malloc" "TAVRIN_FAIL_${kind}_AT=$n" \
          "$batch" $quiet "${args[@]}" >out.txt 2>err.txt)
        status=$?
        local what="$kind $n ${quiet:-(not -q)}"
        if ((status == 1)); then
          grep -qE ': (Speicher erschöpft|Speicher für Zeichenfolge nicht ausreichend)$' "$dir/err.txt" ||
            fail "$what: exit 1 without the report: $(cat "$dir/err.txt")"
        elif ((status != 0)); then
          fail "$what: exit $status: $(cat "$dir/err.txt")"
          continue
        fi
        # Every report on a line of its own: a line is a warning, or a report.
        while IFS= read -r line; do
          [[ $line =~ ^[^:]+:[0-9]+:\ (Koordinaten\ bleiben\ unverändert|Anweisung\ ohne\ Koordinaten):\ [^:]*$ ||
            $line =~ ^(tavrin-batch|[^:]+)(:[0-9]+)?:\ (Speicher\ erschöpft|Speicher\ für\ Zeichenfolge\ nicht\ ausreichend)$ ]] ||
            fail "$what: a line of standard error is '$line'"
        done <"$dir/err.txt"
        local file
        for file in A.SCA D.SCA E.SCA; do
          [[ ! -e $dir/moved/$file ]] || cmp -s "$dir/moved/$file" "$dir/whole/$file" ||
            fail "$what: moved/$file is not whole"
        done
        # A map beside a file not written names that file.
        if [[ -e $dir/m.svg ]]; then
          if ((status == 0)); then
            cmp -s "$dir/m.svg" "$dir/whole.svg" || fail "$what: the map is not whole"
          else
            grep -q 'Nicht geschrieben: 1<' "$dir/m.svg" || fail "$what: the map names no file not written"
          fi
        fi
        [[ -z $(ls -A "$dir/moved" 2>/dev/null | grep '^\.') && -z $(ls -A "$dir" | grep '^\.') ]] ||
          fail "$what: a temporary file is left"
        ((status == 0)) && ! cmp -s "$dir/out.txt" "$dir/$( [[ -n $quiet ]] && echo /dev/null || echo whole.out)" &&
          [[ -z $quiet ]] && fail "$what: exit 0 without every summary"
      done
    done
  done
}

# --- the table of statement lines -----------------------------------------------

# Each file of tests/support/statement_lines.txt moved by tavrin-batch: every
# line written as the table says, and the statements without a pair counted.
group_lines() {
  local dir="" header reference north east count messages kind line want=() got i
  check_table() {
    [[ -n $dir ]] || return
    run_batch "$dir" -r "$reference" -n "$north" -e "$east" T.SCA ||
      { fail "lines '$reference': exit $?: $(cat "$dir/err.txt")"; return; }
    i=0
    while IFS= read -r got; do
      [[ "$got" == "${want[i]}"$'\r' ]] ||
        fail "lines '$reference': line $((i + 1)) is '$got', not '${want[i]}'"
      i=$((i + 1))
    done <"$dir/moved/T.SCA"
    ((i == ${#want[@]})) || fail "lines '$reference': $i lines, not ${#want[@]}"
    grep -q "ohne Koordinaten $messages," "$dir/out.txt" ||
      fail "lines '$reference': summary $(cat "$dir/out.txt")"
  }
  while IFS= read -r header; do
    kind=${header:0:2}
    line=${header:2}
    case $kind in
      '@ ')
        check_table
        IFS='|' read -r reference north east count messages <<<"$line"
        dir=$(fresh)
        want=()
        ;;
      '< ') printf '%b\r\n' "$line" >>"$dir/T.SCA" ;;
      '> ') want+=("$(printf '%b' "${line%|}")") ;;
    esac
  done <"$lines_table"
  check_table
}

# --- -a: the whole scenery ------------------------------------------------------

# An airport in four files: a Header and LatRange with the RefPoint; a file
# with pairs on every kind of line (further pairs, a navaid's positions, a
# continuation line, comments); one across the equator and the zero meridian
# in signed decimal degrees; Headers that stay (the 180th meridian, an
# unreadable bound) and a point outside its box.
write_airport() {
  local dir=$1
  crlf '; Airport, the field' \
    'Header( 1 N48:16:00 N48:12:00 E011:36:00 E011:31:00 )' \
    'LatRange( N48:12:00 N48:16:00 )' \
    'RefPoint( rel :apt 1.0 N48:14:17.0900 E011:33:09.8316 )' \
    'Area( 5 N48:14:17.0900 E011:33:58.4316 22 )' \
    'AreaMX( 5 N48:14:10.0000 E011:33:00.0000 20 )' \
    '  Points( 1 2 3 )' \
    'EndA' >"$dir/APT_FIELD.SCA"
  crlf 'header( 7 48:15.5 48:12.25 11:35 11:32 ) ; minutes' \
    'RunwayData( N48:14:20.0000 E011:33:20.0000 N48:14:25.5000 E011:34:40.2500 A 1500 )' \
    'Vor( 1 N48:14:30.0000 E011:34:50.0000 N48:14:31.0000 E011:34:51.0000 )' \
    '    N48:13:20.0000 E011:33:20.0000 N48:13:21.0000 E011:33:21.0000' \
    '; old place N48:14:00.0000 E011:33:00.0000' \
    'Area( 5 N48:14:18.0000 E011:33:59.0000 22 ) ; Macro( x.api N48:14:18 E011:33:59 )' \
    'Macro( m.api N48:13:00.0000 E011:34:00.0000 N48:13:01.0000 E011:34:01.0000 ; N48:13:02 E011:34:02 )' \
    >"$dir/APT_NAV.SCA"
  crlf 'Header( 1 0.05 -0.05 0.04 -0.04 )' \
    'LatRange( -0:3:0 +0:3:0 )' \
    'Area( 5 S00:00:10.5000 E000:00:10.2500 22 )' \
    'Macro( a.api N00:01:00.0000 W000:01:00.0000 S00:01:00.0000 E000:01:00.0000 )' \
    >"$dir/APT_ZERO.SCA"
  crlf 'Header( 1 N48:0:0 N47:0:0 *E179:0:0 W179:0:0 )' \
    'Header( 1 N48:0:0 N47:0:0 E011:0:0 nowhere )' \
    'LatRange( N48:12 )' \
    'Header( 1 N48:14:30 N48:14:0 E011:33:30 E011:33:0 )' \
    'Area( 5 N48:14:10.0000 E011:33:10.0000 22 )' \
    'Area( 5 N48:20:00.0000 E011:33:10.0000 22 )' >"$dir/APT_EDGE.SCA"
}

# INPUT PLAIN ALL NORTH: the -a output ALL against the input and the output
# PLAIN written without -a: every pair outside the comments moved, the pair
# of a statement as without -a, comments kept, every moved point inside the
# file's moved Header box (but the one outside it before), the LatRange band
# moved by NORTH rounded outward, a Header or LatRange that cannot move as it
# was.
check_whole() {
  python3 - "$@" <<'EOF'
import math, re, sys
source, plain, whole, north = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
def lines(path):
    return open(path, 'rb').read().decode('cp850').split('\r\n')[:-1]
before, without, moved = lines(source), lines(plain), lines(whole)
pair = re.compile(r'([NSns+-]?)(\d+):(\d+):([\d.]+)\s+([EWew+-]?)(\d+):(\d+):([\d.]+)')
def seconds(m):
    lat = (int(m[2]) * 60 + int(m[3])) * 60 + float(m[4])
    lon = (int(m[6]) * 60 + int(m[7])) * 60 + float(m[8])
    return (-lat if m[1] in ('S', 's', '-') else lat, -lon if m[5] in ('W', 'w', '-') else lon)
def bound(word):
    sign = -1 if word[0] in 'SWsw-' else 1
    word = word.lstrip('NSEWnsew+-')
    total = 0
    for i, field in enumerate(word.split(':')):
        total += float(field) * (3600, 60, 1)[i]
    return sign * total
def statement(line):
    m = re.match(r'\s*(\w+)\s*\((.*)\)', line.split(';')[0])
    return (m[1].lower(), m[2].split()) if m else (None, [])
problems = []
if len(before) != len(moved) or len(before) != len(without):
    problems.append('line counts %d %d %d' % (len(before), len(without), len(moved)))
box = old_box = None
points = []
for n, (old, plain_line, new) in enumerate(zip(before, without, moved), 1):
    word, args = statement(old)
    if word in ('header', 'latrange'):
        try:
            values = [bound(a) for a in (args[1:5] if word == 'header' else args[:2])]
            ok = '*' not in old and len(values) == (4 if word == 'header' else 2)
        except (ValueError, IndexError):
            ok = False
        _, new_args = statement(new)
        if not ok:
            if new != old:
                problems.append('%d: %s changed: %r' % (n, word, new))
            continue
        if word == 'header':
            old_box = values
            box = [bound(a) for a in new_args[1:5]]
            if new_args[0] != args[0]:
                problems.append('%d: the type changed' % n)
            if not all(re.fullmatch(r'[NSEW]\d+:\d+:\d+', a) for a in new_args[1:5]):
                problems.append('%d: Header not in whole seconds: %r' % (n, new))
        else:
            want = [math.floor(values[0] + north), math.ceil(values[1] + north)]
            got = [bound(a) for a in new_args[:2]]
            if got != want:
                problems.append('%d: LatRange %r, not %r' % (n, got, want))
        continue
    code, _, comment = old.partition(';')
    new_code, _, new_comment = new.partition(';')
    if new_comment.rstrip() != comment.rstrip():
        problems.append('%d: the comment changed: %r' % (n, new))
    old_pairs = list(pair.finditer(code)) if code.strip() else []
    new_pairs = list(pair.finditer(new_code)) if code.strip() else []
    if len(old_pairs) != len(new_pairs):
        problems.append('%d: %d pairs, then %d: %r' % (n, len(old_pairs), len(new_pairs), new))
        continue
    for o, m in zip(old_pairs, new_pairs):
        if seconds(o) == seconds(m):
            problems.append('%d: a pair stayed: %r' % (n, m[0]))
        points.append((n, seconds(o), seconds(m), old_box, box))
    if plain_line != old and old_pairs:
        first = pair.search(plain_line)
        if first[0] != new_pairs[0][0]:
            problems.append('%d: the first pair %r, without -a %r' % (n, new_pairs[0][0], first[0]))
def inside(point, b):
    lat, lon = point
    return min(b[0], b[1]) <= lat <= max(b[0], b[1]) and min(b[2], b[3]) <= lon <= max(b[2], b[3])
# Every moved point that lay in the box before lies in the moved box.
for n, was, now, b0, b in points:
    if b and inside(was, b0) and not inside(now, b):
        problems.append('%d: %r outside the moved Header %r' % (n, now, b))
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
EOF
}

group_whole() {
  local dir file
  dir=$(fresh)
  write_airport "$dir"
  cp "$(dirname "$0")/../../examples/EBERSMOR.SCA" "$dir/"
  local airport=(APT_FIELD.SCA APT_NAV.SCA APT_ZERO.SCA APT_EDGE.SCA)
  run_batch "$dir" -n 3600 -e -1800 -o plain "${airport[@]}" ||
    fail "whole: plain run: exit $?: $(cat "$dir/err.txt")"
  [[ $(head -n 1 "$dir/out.txt") == 'Referenzpunkt: APT_FIELD.SCA:4 N48:14:17.0900 E011:33:09.8316' ]] ||
    fail "whole: the reference is $(head -n 1 "$dir/out.txt")"
  run_batch "$dir" -a -n 3600 -e -1800 -o all "${airport[@]}" ||
    fail "whole: -a: exit $?: $(cat "$dir/err.txt")"
  for file in "${airport[@]}"; do
    # Without -a, tavrin's bytes about the same reference.
    run_tavrin "$dir" "$file" 'N48:14:17.0900 E011:33:09.8316' 3600 -1800
    cmp -s "$dir/OUTPUT.SCA" "$dir/plain/$file" || fail "whole: $file without -a differs from tavrin's"
    check_whole "$dir/$file" "$dir/plain/$file" "$dir/all/$file" 3600 >"$dir/check.txt" ||
      fail "whole: $file with -a:"$'\n'"$(cat "$dir/check.txt")"
  done
  cp "$dir/err.txt" "$dir/all-err.txt"
  local want_err
  want_err=$(
    cat <<'EOF'
APT_FIELD.SCA:2: mitverschoben: Header
APT_FIELD.SCA:3: mitverschoben: LatRange
APT_FIELD.SCA:6: mitverschoben: AreaMX
APT_NAV.SCA:1: mitverschoben: header
APT_NAV.SCA:2: mitverschoben: RunwayData
APT_NAV.SCA:3: mitverschoben: Vor
APT_NAV.SCA:4: mitverschoben: Zeile ohne Anweisung
APT_NAV.SCA:5: Koordinaten bleiben unverändert: Kommentar
APT_NAV.SCA:6: Koordinaten bleiben unverändert: Koordinatenpaar im Kommentar in Area
APT_NAV.SCA:7: mitverschoben: Macro
APT_NAV.SCA:7: Koordinaten bleiben unverändert: Koordinatenpaar im Kommentar in Macro
APT_ZERO.SCA:1: mitverschoben: Header
APT_ZERO.SCA:2: mitverschoben: LatRange
APT_ZERO.SCA:4: mitverschoben: Macro
APT_EDGE.SCA:1: Koordinaten bleiben unverändert: Rahmen über den 180. Längengrad (*) in Header
APT_EDGE.SCA:2: Koordinaten bleiben unverändert: Grenzen nicht lesbar in Header
APT_EDGE.SCA:3: Koordinaten bleiben unverändert: Grenzen nicht lesbar in LatRange
APT_EDGE.SCA:4: mitverschoben: Header
APT_EDGE.SCA:6: außerhalb des Headers (vorher): N48:20:00.0000 E011:33:10.0000
APT_EDGE.SCA:6: außerhalb des Headers (nachher): N49:20:0  E011:3:10.0039
EOF
  )
  diff <(echo "$want_err") "$dir/err.txt" >"$dir/err.diff" ||
    fail "whole: -a reports:"$'\n'"$(cat "$dir/err.diff")"
  grep -qxF 'APT_EDGE.SCA: geändert 2, ohne Koordinaten 0, unverändert 3, mitverschoben 1, außerhalb des Headers 2, Ausgabe all/APT_EDGE.SCA' "$dir/out.txt" ||
    fail "whole: -a summary: $(cat "$dir/out.txt")"

  # A point exactly on the Header's edge lies inside it, whether it is a
  # statement's pair or a further one: both are held against the box in
  # exact seconds (57 seconds is no Double number of degrees times 3600).
  crlf 'Header( 1 N00:00:57 S00:00:03 E000:00:59 W000:00:01 )' \
    'Area( 5 N00:00:57 E000:00:30 22 )' \
    'Area( 5 N00:00:30 E000:00:30 N00:00:57 E000:00:30 22 )' \
    'Area( 5 N00:00:30 E000:00:59 22 )' \
    'Area( 5 S00:00:03 W000:00:01 N00:00:30 E000:00:59 22 )' >"$dir/ON_EDGE.SCA"
  run_batch "$dir" -a -n 0 -e 0 -o edge ON_EDGE.SCA ||
    fail "whole: on the edge: exit $?: $(cat "$dir/err.txt")"
  grep -q 'außerhalb' "$dir/err.txt" "$dir/out.txt" &&
    fail "whole: a point on the Header's edge is reported outside:"$'\n'"$(cat "$dir/err.txt")"

  # The sample airfield, about its own RefPoint.
  run_batch "$dir" -a -n 3600 -e -1800 -o sample EBERSMOR.SCA ||
    fail "whole: sample: exit $?: $(cat "$dir/err.txt")"
  run_tavrin "$dir" EBERSMOR.SCA 'N48:37:02.4500  E011:13:48.1200' 3600 -1800
  check_whole "$dir/EBERSMOR.SCA" "$dir/OUTPUT.SCA" "$dir/sample/EBERSMOR.SCA" 3600 >"$dir/check.txt" ||
    fail "whole: the sample with -a:"$'\n'"$(cat "$dir/check.txt")"
  [[ $(grep -c 'mitverschoben' "$dir/err.txt") == 3 ]] || fail "whole: sample reports $(cat "$dir/err.txt")"

  # A dry run: the same reports and summaries, nothing written in DIR.
  run_batch "$dir" -a --dry-run -n 3600 -e -1800 -o dry -m dry.svg "${airport[@]}" ||
    fail "whole: dry run: exit $?: $(cat "$dir/err.txt")"
  [[ ! -e $dir/dry ]] || fail "whole: the dry run made $(ls -A "$dir/dry")"
  [[ -s $dir/dry.svg ]] || fail "whole: the dry run drew no map"
  diff "$dir/all-err.txt" "$dir/err.txt" >"$dir/err.diff" ||
    fail "whole: the dry run reports other lines:"$'\n'"$(cat "$dir/err.diff")"
  grep -qxF 'APT_NAV.SCA: geändert 3, ohne Koordinaten 0, unverändert 3, mitverschoben 5, Ausgabe dry/APT_NAV.SCA (Probelauf: nicht geschrieben)' "$dir/out.txt" ||
    fail "whole: dry run summary: $(cat "$dir/out.txt")"
  # An existing output is met by a dry run as by the run.
  mkdir "$dir/dry" && : >"$dir/dry/APT_NAV.SCA"
  run_batch "$dir" -q --dry-run -n 0 -e 0 -o dry APT_NAV.SCA
  (($? == 1)) || fail "whole: dry run over an existing output: exit status not 1"
  [[ $(cat "$dir/err.txt") == 'dry/APT_NAV.SCA: Datei existiert bereits' && ! -s $dir/dry/APT_NAV.SCA ]] ||
    fail "whole: dry run over an existing output: $(cat "$dir/err.txt")"
}

case $group in
  whole) group_whole ;;
  same-bytes) group_same_bytes ;;
  lines) group_lines ;;
  to-point) group_to_point ;;
  usage) group_usage ;;
  failures) group_failures ;;
  reports) group_reports ;;
  hostile) group_hostile ;;
  memory) group_memory ;;
  *)
    echo "unknown group $group" >&2
    exit 2
    ;;
esac
if ((failures > 0)); then
  echo "$group: $failures failures" >&2
  exit 1
fi
echo "$group: all passed"
