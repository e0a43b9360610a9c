#!/usr/bin/env bash
# Ctrl+C stops zorvik-cli at the next document: exit status 130, one message saying how
# many documents of how many were made, exactly that many whole documents left, no
# scratch file in the result folder and no scratch folder in TMPDIR.
#
#   tools/test-cli-interrupt.sh PATH/TO/zorvik-cli
set -euo pipefail
cli="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows=4000

# A workbook of $rows names.
python3 "$root/tools/make-name-list.py" "$work/Список.xlsx" "$rows"

mkdir -p "$work/out" "$work/tmp"
TMPDIR="$work/tmp" "$cli" merge --template "$root/samples/merge/Справка.docx" \
  --data "$work/Список.xlsx" --name-column ФИО --doc-type Справка --out "$work/out" \
  >"$work/stdout" 2>&1 &
pid=$!
# Interrupt once a few documents are there, as a user would.
for _ in $(seq 1 500); do
  [ "$(find "$work/out" -name '*.docx' | wc -l)" -ge 5 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.02
done
kill -INT "$pid" 2>/dev/null || true
status=0
wait "$pid" || status=$?

if [ "$status" -eq 0 ]; then
  echo "the run ended before the interrupt; nothing to check"
  exit 77
fi
fail() {
  echo "test-cli-interrupt: $*" >&2
  cat "$work/stdout" >&2
  exit 1
}
[ "$status" -eq 130 ] || fail "exit status $status, not 130"
made="$(find "$work/out" -type f -name 'Справка Студент *.docx' | wc -l)"
all="$(find "$work/out" -type f | wc -l)"
[ "$made" -eq "$all" ] || fail "$((all - made)) files besides the documents are left"
[ "$made" -lt "$rows" ] || fail "every document was made"
grep -qx "Создание документов прервано: создано $made из $rows" "$work/stdout" ||
  fail "no message for $made of $rows documents"
[ -z "$(ls -A "$work/tmp")" ] || fail "a scratch folder is left: $(ls -A "$work/tmp")"
echo "interrupted after $made of $rows documents: ok"
