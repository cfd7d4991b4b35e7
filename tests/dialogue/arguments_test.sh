#!/usr/bin/env bash
# The command lines of both programs: tavrin answers --help and --version
# and ignores every other argument (the dialogue and its bytes as without
# any); tavrin-batch takes -h for --help.
#
# Usage: arguments_test.sh TAVRIN TAVRIN_BATCH SOURCE_DIR
set -uo pipefail

tavrin=$(realpath "$1") batch=$(realpath "$2") source=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
version=$(sed -n 's/^project(tavrin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

# ARGS...: runs tavrin in a fresh directory with no keyboard input; its
# standard output in $dir/out.txt; the status in $status.
answer() {
  dir=$(mktemp -d "$work/run-XXXXXX")
  (cd "$dir" && timeout 20 "$tavrin" "$@" </dev/null >out.txt 2>err.txt)
  status=$?
}

for args in "--help" "--help --version" "x --help"; do
  # shellcheck disable=SC2086
  answer $args
  ((status == 0)) || fail "tavrin $args: exit $status"
  [[ $(head -n 1 "$dir/out.txt") == 'Aufruf: tavrin' ]] || fail "tavrin $args: $(head -n 3 "$dir/out.txt")"
  grep -q 'fragt nach der Datei' "$dir/out.txt" || fail "tavrin $args: no word of what it asks"
  [[ ! -s $dir/err.txt && -z $(cd "$dir" && ls | grep -v '^\(out\|err\)\.txt$') ]] ||
    fail "tavrin $args: wrote more than its usage"
done
for args in "--version" "--version --help"; do
  # shellcheck disable=SC2086
  answer $args
  ((status == 0)) || fail "tavrin $args: exit $status"
  [[ $(cat "$dir/out.txt") == "tavrin $version" ]] || fail "tavrin $args: $(cat "$dir/out.txt")"
done

# Every other argument is ignored: the same console bytes and output as a
# run without arguments.
cp "$source/examples/EBERSMOR.SCA" "$work/"
keys=$'\rEBERSMOR.SCA\rN48:37:02.4500  E011:13:48.1200\r3600\r0\r\r\r\r'
(cd "$work" && printf '%s' "$keys" | "$tavrin" >plain.log && mv OUTPUT.SCA plain.SCA) ||
  fail "tavrin: the plain run failed"
for args in "-h" "--helpme" "-V x y" "--"; do
  # shellcheck disable=SC2086
  (cd "$work" && printf '%s' "$keys" | "$tavrin" $args >args.log)
  status=$?
  ((status == 0)) || fail "tavrin $args: exit $status"
  cmp -s "$work/plain.log" "$work/args.log" || fail "tavrin $args: other console bytes"
  cmp -s "$work/plain.SCA" "$work/OUTPUT.SCA" || fail "tavrin $args: another output"
  rm -f "$work/OUTPUT.SCA"
done

# tavrin-batch -h is --help.
"$batch" --help >"$work/long.txt" || fail "tavrin-batch --help: exit $?"
"$batch" -h >"$work/short.txt" || fail "tavrin-batch -h: exit $?"
cmp -s "$work/long.txt" "$work/short.txt" || fail "tavrin-batch -h differs from --help"
grep -q -- '-h, --help' "$work/long.txt" || fail "tavrin-batch --help does not name -h"

if ((failures > 0)); then
  echo "arguments: $failures failures" >&2
  exit 1
fi
echo "arguments: all passed"
