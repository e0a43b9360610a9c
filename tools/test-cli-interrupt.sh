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

# A workbook of $rows names, written with the standard library only.
/usr/bin/env python3 - "$work/Список.xlsx" "$rows" <<'PY'
import sys, zipfile
path, rows = sys.argv[1], int(sys.argv[2])
cells = ['<row r="1"><c r="A1" t="inlineStr"><is><t>ФИО</t></is></c></row>']
for i in range(2, rows + 2):
    cells.append(f'<row r="{i}"><c r="A{i}" t="inlineStr"><is><t>Студент {i - 1}</t></is></c></row>')
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
with zipfile.ZipFile(path, "w") as z:
    z.writestr("[Content_Types].xml",
        '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '</Types>')
    z.writestr("_rels/.rels",
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr("xl/workbook.xml",
        f'<?xml version="1.0" encoding="UTF-8"?><workbook {ns} xmlns:r="{rel}"><sheets>'
        '<sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{rel}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr("xl/worksheets/sheet1.xml",
        f'<?xml version="1.0" encoding="UTF-8"?><worksheet {ns}><sheetData>{"".join(cells)}</sheetData></worksheet>')
PY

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
