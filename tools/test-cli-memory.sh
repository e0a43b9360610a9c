#!/usr/bin/env bash
# A merge of one document per row keeps no more memory per document written than the
# names it must remember (to give a repeated name the row's number): the memory a run
# needs beyond that of reading its workbook stays about the same at 3,000 rows and at
# 23,000. The workbook's own share is the peak of a run over the same workbook that
# writes one document (--single), so only the documents' share is compared.
#
#   tools/test-cli-memory.sh PATH/TO/zorvik-cli
#
# Peaks are read with GNU time (%M, the largest resident size in KiB), so that they are
# the program's own and not of a process that started it.
set -euo pipefail
cli="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
measure=/usr/bin/time
if [ ! -x "$measure" ]; then
  echo "no $measure (Debian's package time); nothing to measure with"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The peak of one run in KiB; its output in $work/run.
peak() {
  "$measure" -f %M -o "$work/peak" "$cli" merge --template "$root/samples/merge/Справка.docx" \
    --name-column ФИО --doc-type Справка "$@" >"$work/run" 2>&1 ||
    { echo "test-cli-memory: the run failed" >&2; cat "$work/run" >&2; exit 1; }
  grep -q "Создание документов завершено" "$work/run" ||
    { echo "test-cli-memory: the run did not finish" >&2; cat "$work/run" >&2; exit 1; }
  tail -n 1 "$work/peak"
}

# The documents' share of the peak at `rows` rows, in KiB.
share() {
  local rows="$1"
  python3 "$root/tools/make-name-list.py" "$work/list$rows.xlsx" "$rows"
  mkdir "$work/one$rows" "$work/all$rows"
  local one all
  one="$(peak --data "$work/list$rows.xlsx" --out "$work/one$rows" --single "Студент 1")"
  all="$(peak --data "$work/list$rows.xlsx" --out "$work/all$rows")"
  local made
  made="$(find "$work/all$rows" -name '*.docx' | wc -l)"
  [ "$made" -eq "$rows" ] || { echo "test-cli-memory: $made documents, not $rows" >&2; exit 1; }
  rm -rf "$work/all$rows"
  echo "$rows rows: $all KiB, $one KiB for one document" >&2
  echo $((all - one))
}

small=3000
large=23000
small_share="$(share $small)"
large_share="$(share $large)"
# Each document leaves its two names behind (the row's and its file's), a few dozen bytes
# each in the run's name sets: well under 256 bytes a document. Growth beyond that is
# memory kept per document that no later document needs.
allowed=$(((large - small) * 256 / 1024))
growth=$((large_share - small_share))
echo "documents' share: $small_share KiB at $small rows, $large_share KiB at $large;" \
  "grew by $growth KiB, $allowed allowed"
[ "$growth" -le "$allowed" ] || {
  echo "test-cli-memory: memory grows with the documents written" >&2
  exit 1
}
