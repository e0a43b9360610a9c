#!/usr/bin/env bash
# A disk that fills while a list's reports are written: every report finished before it
# stays whole, the message names them (or says that none was written), and no scratch
# file is left.
#
#   tools/test-cli-disk-full.sh PATH/TO/zorvik-cli
#
# The full disk is a small tmpfs in a mount namespace of its own (unshare -rm), which
# needs no administrator where user namespaces are allowed; elsewhere the test is skipped.
set -euo pipefail
cli="$(realpath "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk"
if ! unshare -rm sh -c "mount -t tmpfs -o size=64k tmpfs '$work/disk'" 2>/dev/null; then
  echo "no mount namespace to be had here (unshare -rm); nothing to fill"
  exit 77
fi
# Every name repeats, so that the reports of duplicates repeat the list.
python3 "$root/tools/make-name-list.py" "$work/list.xlsx" 40000 5000

fail() {
  echo "test-cli-disk-full: $*" >&2
  cat "$work/out" >&2
  exit 1
}
for size in 160k 400k; do
  rm -f "$work/unreadable"
  status=0
  unshare -rm sh -c "mount -t tmpfs -o size=$size tmpfs '$work/disk' &&
    '$cli' clean --file '$work/list.xlsx' --out '$work/disk' --column-duplicates >'$work/out' 2>&1;
    echo \$? >'$work/status'; ls -A '$work/disk' >'$work/left';
    for f in '$work'/disk/*.xlsx; do [ -e \"\$f\" ] || continue;
      '$cli' table \"\$f\" >/dev/null 2>&1 || echo \"\$f\" >>'$work/unreadable'; done" ||
    fail "could not run in the namespace"
  [ "$(cat "$work/status")" = 1 ] || fail "$size: exit status $(cat "$work/status"), not 1"
  grep -q "на диске не хватает места" "$work/out" || fail "$size: no full-disk message"
  [ ! -s "$work/unreadable" ] || fail "$size: a report kept is not whole: $(cat "$work/unreadable")"
  ! grep -q '^\.zorvik-' "$work/left" || fail "$size: scratch files left: $(cat "$work/left")"
  # The reports named are exactly the files left.
  named="$(grep -o '«[^»]*\.xlsx»' "$work/out" | sed '1d; s/[«»]//g' | sort)"
  if grep -q "Отчёты не записаны" "$work/out"; then
    [ -z "$named" ] || fail "$size: says none written but names some"
  else
    grep -q "Записан" "$work/out" || fail "$size: the reports written are not named"
  fi
  [ "$named" = "$(sort "$work/left")" ] ||
    fail "$size: named «$named», left «$(cat "$work/left")»"
  echo "$size: $(wc -l <"$work/left") report(s) kept and named"
done
