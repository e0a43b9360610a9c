#!/usr/bin/env bash
# Two merges into folders of the same result folder, started together: neither replaces a
# document the other has just made (each takes the row's numbered name instead), so every
# document of both runs is there, and each run says it made all of its own.
#
#   tools/test-cli-two-runs.sh PATH/TO/zorvik-cli
set -euo pipefail
cli="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows=300
python3 "$root/tools/make-name-list.py" "$work/Список.xlsx" "$rows"
mkdir -p "$work/out"
for run in 1 2; do
  "$cli" merge --template "$root/samples/merge/Справка.docx" --data "$work/Список.xlsx" \
    --name-column ФИО --doc-type Справка --out "$work/out" --folders 1 >"$work/run$run" 2>&1 &
done
wait
made="$(find "$work/out" -type f -name '*.docx' | wc -l)"
[ "$made" -eq $((2 * rows)) ] || {
  echo "test-cli-two-runs: $made documents, not $((2 * rows))" >&2
  cat "$work/run1" "$work/run2" >&2
  exit 1
}
grep -q "Создание документов завершено" "$work/run1" && grep -q "Создание документов завершено" "$work/run2" ||
  { echo "test-cli-two-runs: a run did not finish" >&2; cat "$work/run1" "$work/run2" >&2; exit 1; }
echo "two runs made $made documents: ok"
