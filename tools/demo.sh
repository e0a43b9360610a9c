#!/usr/bin/env bash
# Runs the sample jobs of samples/ through zorvik-cli into a folder and lists what they wrote.
# Usage: tools/demo.sh CLI OUTPUT_DIR
set -uo pipefail
cli=$(realpath "$1")
out=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
samples="$root/samples"
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

run() {
  echo "\$ zorvik-cli $*" | sed "s|$root/||g; s|$out|demo-output|g"
  "$cli" "$@"
  echo "(exit status $?)"
  echo
}

# The data sheet of the mail merge as the program reads it.
echo "\$ zorvik-cli table samples/merge/Список.xlsx > demo-output/table/Список.json"
mkdir -p "$out/table"
"$cli" table "$samples/merge/Список.xlsx" > "$out/table/Список.json"
echo "(exit status $?)"
echo

# Full names in every case.
mkdir -p "$out/decline"
echo "\$ zorvik-cli decline 'Иванова Анна Сергеевна' 'Петров Илья Кузьмич' > demo-output/decline/names.jsonl"
"$cli" decline "Иванова Анна Сергеевна" "Петров Илья Кузьмич" > "$out/decline/names.jsonl"
echo "(exit status $?)"
echo

# Mail merge: one document per row, then the same filed into folders by group.
mkdir -p "$out/merge/per-row" "$out/merge/folders"
run merge --template "$samples/merge/Справка.docx" --data "$samples/merge/Список.xlsx" \
  --name-column ФИО --doc-type Справка --out "$out/merge/per-row"
run merge --template "$samples/merge/Справка.docx" --data "$samples/merge/Список.xlsx" \
  --name-column ФИО --doc-type Справка --out "$out/merge/folders" --folders 2 --combine

# List processing with every option.
mkdir -p "$out/clean"
run clean --file "$samples/listproc/Список слушателей.xlsx" --out "$out/clean" \
  --column-duplicates --mixed-alphabets --multi-duplicates 2,3,4

# Course documents, for individuals and for legal entities, where this build has them.
if "$cli" --help | grep -q "zorvik-cli course"; then
  mkdir -p "$out/course"
  run course --workbook "$samples/course/Курс повышения квалификации.xlsx" \
    --templates "$samples/course/templates" --out "$out/course" --date 25.12.2024
fi
if "$cli" --help | grep -q "zorvik-cli legal"; then
  mkdir -p "$out/legal"
  run legal --workbook "$samples/course/Курс повышения квалификации.xlsx" \
    --templates "$samples/course/templates" --out "$out/legal"
fi

echo "Files written:"
(cd "$out" && find . -type f | sed 's|^\./|demo-output/|' | sort)
