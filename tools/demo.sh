#!/usr/bin/env bash
# Runs the sample jobs of samples/ through zorvik-cli into a folder and lists what they wrote.
# Usage: tools/demo.sh CLI OUTPUT_DIR
set -uo pipefail
cli=$1
out=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "$out"
mkdir -p "$out"

run() {
  echo "\$ zorvik-cli $*"
  "$cli" "$@"
  echo "(exit status $?)"
  echo
}

run table "$root/samples/merge/Список.xlsx" > "$out/table-Список.json"
echo "table: $out/table-Список.json"

echo
echo "Files written:"
find "$out" -type f | sort
