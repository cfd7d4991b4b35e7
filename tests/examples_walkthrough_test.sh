#!/usr/bin/env bash
# Runs the README's examples on a copy of examples/, so that what the README
# shows is what the program does:
# - the walk-through: its answers (the text behind each "? ") are typed into
#   the program, and the program's screen must be the walk-through without
#   them; the output file and the count are the ones it names;
# - the lines shown from the input file and from the output file: each input
#   line is in the input file, and the output file holds the shown output
#   line in its place;
# - each scripted command: run as written, it exits with 0, writes the
#   walk-through's output and logs its summary;
# - the commands of "Many files" (the one in the text and the sample's), run
#   one after the other in either order on one copy: each exits with 0, and
#   the sample's shows what the README shows.
# The README marks each example as an indented block between
# "<!-- example: NAME -->" and "<!-- /example -->".
#
# Usage: tests/examples_walkthrough_test.sh TAVRIN_BINARY SOURCE_DIR TAVRIN_BATCH_BINARY
set -euo pipefail
export LC_ALL=C

fail() {
  echo "examples_walkthrough: FAIL: $*" >&2
  exit 1
}

tavrin=$(realpath "$1")
source_dir=$(realpath "$2")
batch=$(realpath "$3")
readme=$source_dir/README.md
[[ -x $tavrin ]] || fail "$tavrin is not a program"
[[ -f $readme ]] || fail "no $readme"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The lines of the README's blocks named $1, without their indent.
example() {
  awk -v name="$1" '
    $0 == "<!-- example: " name " -->" { inside = 1; next }
    inside && $0 == "<!-- /example -->" { inside = 0; next }
    inside { sub(/^    /, ""); print }' "$readme"
}

# A fresh copy of examples/ without the outputs of earlier runs: in a clone,
# only the files git does not ignore (the README's commands may have been run
# in examples/ itself); otherwise all but the output files.
fresh_copy() {
  local dir=$work/$1 file
  if git -C "$source_dir" rev-parse >/dev/null 2>&1; then
    mkdir "$dir"
    while IFS= read -r -d '' file; do
      mkdir -p "$dir/$(dirname "${file#examples/}")"
      cp "$source_dir/$file" "$dir/${file#examples/}"
    done < <(git -C "$source_dir" ls-files -z --cached --others --exclude-standard examples)
  else
    cp -r "$source_dir/examples" "$dir"
    rm -f "$dir"/OUTPUT*.SCA
  fi
  echo "$dir"
}

# A file as text to compare: CR dropped, blanks at line ends dropped.
plain() { tr -d '\r' <"$1" | sed 's/[[:blank:]]*$//'; }

# The console log of a redirected run, from code page 850 into UTF-8.
screen() { iconv -f CP850 -t UTF-8 "$1" | tr -d '\r' | sed 's/[[:blank:]]*$//'; }

# --- The walk-through.
example walk-through >"$work/walk-through"
[[ -s $work/walk-through ]] || fail "the README has no walk-through block"
# Each question ends with "? "; the text behind it is the answer.
grep -F '?' "$work/walk-through" | sed 's/^[^?]*?//; s/^ //' >"$work/walk-answers" ||
  fail "the walk-through asks nothing"
sed 's/?.*$/?/; s/[[:blank:]]*$//' "$work/walk-through" >"$work/expected-screen"
input_name=$(head -n 1 "$work/walk-answers")
output_name=$(sed -n 's/^ *Ausgabedatei: //p' "$work/walk-through")
count=$(sed -n 's/^ *\([0-9][0-9]*\)  Anweisungen geändert$/\1/p' "$work/walk-through")
[[ -n $input_name && -n $output_name && -n $count ]] ||
  fail "the walk-through names no input file, no output file or no count"

walk=$(fresh_copy walk)
[[ -f $walk/$input_name ]] || fail "examples/ holds no $input_name"
# Enter at the banner, then the walk-through's answers.
{
  printf '\r'
  while IFS= read -r answer; do printf '%s\r' "$answer"; done <"$work/walk-answers"
} >"$work/answers"
status=0
(cd "$walk" && timeout 30 "$tavrin" <"$work/answers" >"$work/walk.log" 2>&1) || status=$?
screen "$work/walk.log" >"$work/screen"
((status == 0)) || fail "exit status $status for the walk-through; screen:"$'\n'"$(cat "$work/screen")"
# The screen from the first question on; the banner before it is cleared.
first=$(head -n 1 "$work/expected-screen")
sed -n "/^$(sed 's/[][\.*^$/]/\\&/g' <<<"$first")\$/,\$p" "$work/screen" >"$work/shown"
diff -u "$work/expected-screen" "$work/shown" >"$work/screen.diff" ||
  fail "the walk-through (-) is not what the program shows (+):"$'\n'"$(cat "$work/screen.diff")"

[[ -f $walk/$output_name ]] || fail "the walk-through wrote no $output_name"
# The output holds every input line, each ended by CR LF, and is all that was written.
outputs=$(cd "$walk" && ls OUTPUT*.SCA)
[[ $outputs == "$output_name" ]] || fail "the walk-through wrote $outputs, not $output_name alone"
(($(wc -l <"$walk/$output_name") == $(tr -d '\r' <"$walk/$input_name" | wc -l))) ||
  fail "$output_name does not hold as many lines as $input_name"
! grep -q $'[^\r]$\|^$' "$walk/$output_name" && [[ $(tail -c 1 "$walk/$output_name") == "" ]] ||
  fail "$output_name has lines that do not end with CR LF"

# --- The lines shown from the input and from the output.
example 'input lines' >"$work/input-lines"
example 'output lines' >"$work/output-lines"
[[ -s $work/input-lines ]] || fail "the README shows no input lines"
(($(wc -l <"$work/input-lines") == $(wc -l <"$work/output-lines"))) ||
  fail "the README shows $(wc -l <"$work/input-lines") input lines but $(wc -l <"$work/output-lines") output lines"
plain "$walk/$input_name" >"$work/input"
plain "$walk/$output_name" >"$work/output"
while IFS= read -r shown_input && IFS= read -r shown_output <&3; do
  number=$(grep -nxF -- "$shown_input" "$work/input" | head -n 1 | cut -d: -f1 || true)
  [[ -n $number ]] || fail "$input_name holds no line '$shown_input'"
  written=$(sed -n "${number}p" "$work/output")
  [[ $written == "$shown_output" ]] ||
    fail "line $number of $output_name is '$written', the README shows '$shown_output'"
done <"$work/input-lines" 3<"$work/output-lines"

# Every file that the README's commands leave in a copy DIR of examples/ is
# one git ignores there ($2 names the commands).
ignored_leftovers() {
  local left name
  git -C "$source_dir" rev-parse >/dev/null 2>&1 || return 0
  for left in "$1"/* "$1"/.[!.]*; do
    [[ -e $left ]] || continue
    name=${left##*/}
    [[ -e $source_dir/examples/$name ]] && continue
    [[ -d $left ]] && name=$name/
    git -C "$source_dir" check-ignore -q "examples/$name" ||
      fail "'$name', left by $2, is not ignored by git"
  done
}

# --- The scripted commands, each in a copy of its own.
mkdir "$work/bin"
ln -s "$tavrin" "$work/bin/tavrin"
example script >"$work/scripts"
[[ -s $work/scripts ]] || fail "the README shows no scripted command"
summary=$(printf '%24s%s  Anweisungen ge\x84ndert' '' "$count")
number=0
while IFS= read -r command; do
  number=$((number + 1))
  log=$(sed -n 's/.*> *\([^ ]*\)$/\1/p' <<<"$command")
  [[ -n $log ]] || fail "the scripted command '$command' writes no log"
  dir=$(fresh_copy "script$number")
  status=0
  (cd "$dir" && PATH=$work/bin:$PATH timeout 30 bash -c "$command") </dev/null || status=$?
  ((status == 0)) || fail "exit status $status for '$command'; log:"$'\n'"$(screen "$dir/$log")"
  cmp -s "$dir/$output_name" "$walk/$output_name" ||
    fail "'$command' did not write the walk-through's $output_name"
  grep -aqxF "$summary" <(tr -d '\r' <"$dir/$log") ||
    fail "the log of '$command' has no summary of $count statements:"$'\n'"$(screen "$dir/$log")"
  ignored_leftovers "$dir" "'$command'"
done <"$work/scripts"

# --- The commands of "Many files", in either order.
ln -s "$batch" "$work/bin/tavrin-batch"
example batch >"$work/batch"
example 'batch shows' >"$work/batch-shows"
[[ $(wc -l <"$work/batch") == 1 && -s $work/batch-shows ]] || fail "the README shows no tavrin-batch command"
inline=$(grep -o '`tavrin-batch -n [^`]*`' "$readme" | head -n 1 | tr -d '`')
[[ -n $inline ]] || fail "the README names no tavrin-batch command for all files"
sample=$(cat "$work/batch")
dry=$(example 'batch dry run')
[[ $dry == *--dry-run* ]] || fail "the README shows no dry run"
for order in "inline sample dry" "dry sample inline"; do
  dir=$(fresh_copy "batch-${order// /-}")
  for which in $order; do
    command=$inline
    [[ $which == sample ]] && command=$sample
    [[ $which == dry ]] && command=$dry
    written=$(cd "$dir" && find . | sort)
    status=0
    (cd "$dir" && PATH=$work/bin:$PATH timeout 30 bash -c "$command" >out.txt 2>err.txt) </dev/null ||
      status=$?
    ((status == 0)) || fail "exit status $status for '$command' ($order):"$'\n'"$(cat "$dir/err.txt")"
    if [[ $which == dry ]]; then
      [[ $(cd "$dir" && find . ! -name out.txt ! -name err.txt | sort) == "$written" ]] ||
        fail "'$command' ($order) wrote a file"
      grep -qF 'mitverschoben: Header' "$dir/err.txt" || fail "'$command' ($order) shows no Header moved"
    fi
    if [[ $which == sample ]]; then
      cat "$dir/err.txt" "$dir/out.txt" | diff - "$work/batch-shows" >"$work/batch.diff" ||
        fail "'$command' ($order) shows other lines:"$'\n'"$(cat "$work/batch.diff")"
    fi
    rm "$dir/out.txt" "$dir/err.txt"
  done
  ignored_leftovers "$dir" "the commands ($order)"
done

echo "examples_walkthrough: the README's walk-through, $number scripted commands and the tavrin-batch commands as shown"
