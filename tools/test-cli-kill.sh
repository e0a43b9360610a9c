#!/usr/bin/env bash
# A run killed outright (kill -9) leaves its scratch files in the result folder; the next
# run into that folder removes them, but never a scratch file that a live process still
# holds, nor a file of another name.
#
#   tools/test-cli-kill.sh PATH/TO/zorvik-cli
set -euo pipefail
cli="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "test-cli-kill: $*" >&2
  ls -la "$work/out" >&2
  exit 1
}
rows=600
python3 "$root/tools/make-name-list.py" "$work/Список.xlsx" "$rows"
mkdir -p "$work/out" "$work/tmp"
args=(merge --template "$root/samples/merge/Справка.docx" --data "$work/Список.xlsx"
  --name-column ФИО --doc-type Справка --out "$work/out")

# Killed at several points: before the first document, among the documents, and late.
# The program itself is started in the background (not a function or subshell around it),
# so that $! is its own process and the kill reaches it.
left=0
for delay in 0.02 0.1 0.3 0.6 1.0; do
  TMPDIR="$work/tmp" "$cli" "${args[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  left=$((left + $(find "$work/out" -maxdepth 1 -name '.zorvik-*' | wc -l)))
done
# Whatever the kills left, one leftover for certain, and one that a live process holds
# (as a run under way does) and that must stay.
printf 'x' >"$work/out/.zorvik-Ab12cd"
printf 'x' >"$work/out/.zorvik-Held01"
printf 'x' >"$work/out/.zorvik-notours.docx"
touch -d '-1 minute' "$work/out/.zorvik-Ab12cd" "$work/out/.zorvik-Held01" \
  "$work/out/.zorvik-notours.docx"
python3 -c '
import fcntl, sys, time
f = open(sys.argv[1], "rb")
fcntl.flock(f, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(120)
' "$work/out/.zorvik-Held01" >"$work/held" &
holder=$!
for _ in $(seq 1 100); do grep -q held "$work/held" 2>/dev/null && break; sleep 0.05; done
sleep 1.1  # the scratch files of the kills have settled

TMPDIR="$work/tmp" "$cli" "${args[@]}" --single "Студент 1" >"$work/stdout" 2>&1 || fail "the next run failed: $(cat "$work/stdout")"
remaining="$(cd "$work/out" && find . -maxdepth 1 -name '.zorvik-*' | sed 's|^\./||' | sort | tr '\n' ' ')"
[ "$remaining" = ".zorvik-Held01 .zorvik-notours.docx " ] ||
  fail "scratch files after the next run: '$remaining' (the kills left $left)"
echo "the kills left $left scratch files; the next run removed them all: ok"
