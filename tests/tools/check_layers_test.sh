#!/usr/bin/env bash
# The layer check on the checkout, and on copies of it with one upward
# include or one cycle planted: the checkout passes, every plant fails.
set -euo pipefail
root=$1
check="$root/tools/check_layers.py"
python3 "$check" "$root"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

plant() {  # plant NAME FILE LINE: a copy with LINE put at the top of FILE
  local copy="$scratch/$1"
  mkdir -p "$copy"
  for folder in dialogue batch rewrite runtime; do
    [[ -d "$root/$folder" ]] && cp -r "$root/$folder" "$copy/"
  done
  printf '%s\n' "$3" | cat - "$copy/$2" >"$copy/$2.new"
  mv "$copy/$2.new" "$copy/$2"
  if python3 "$check" "$copy" >"$copy.out"; then
    echo "FAIL: $1 was not refused"
    exit 1
  fi
  grep -q "$4" "$copy.out" || { echo "FAIL: $1: unexpected report"; cat "$copy.out"; exit 1; }
  echo "refused as it should be: $1: $(head -n 1 "$copy.out")"
}

plant rewrite-to-dialogue rewrite/codec.cpp '#include "dialogue/dialogue.h"' 'a layer above it'
plant files-to-console runtime/files.cpp '#include "runtime/console.h"' 'a layer above it'
plant console-to-program-end runtime/console.cpp '#include "runtime/program_end.h"' 'a layer above it'
# A cycle inside one layer: text.h and number_text.h including each other.
plant cycle runtime/text.h '#include "runtime/number_text.h"' 'include cycle'
echo "layer check: all plants refused"
