#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer,
# in build-fuzz/) and runs them.
#
#   tools/fuzz.sh TARGET SECONDS   run one target for SECONDS
#   tools/fuzz.sh all SECONDS      run every target in turn, SECONDS each
#
# Targets: xlsx_workbook xlsx_sheet jinja docx_template docx_compose cell_rules.
# Each run starts from its corpus in build-fuzz/corpus/TARGET (kept between runs), the
# committed seeds in fuzz/corpus/TARGET, seeds made from the sample files, and the inputs
# that once failed in fuzz/regressions/TARGET. A failing input is written to
# build-fuzz/findings/TARGET/; save it under fuzz/regressions/TARGET/ once understood, so
# that the test suite replays it. Runs are niced. Exits non-zero when a target failed.
#
# For a run that must give the same result every time (CI): FUZZ_SEED fixes libFuzzer's
# seed, and FUZZ_RUNS ("target=N target=N …") stops a target after N inputs, so that the
# run explores exactly the inputs a developer has already seen pass; SECONDS stays a cap.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(xlsx_workbook xlsx_sheet jinja docx_template docx_compose cell_rules)
if [ $# -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh TARGET|all SECONDS" >&2
  exit 2
fi
if [ "$1" = all ]; then
  targets=("${all_targets[@]}")
elif [[ " ${all_targets[*]} " == *" $1 "* ]]; then
  targets=("$1")
else
  echo "unknown target '$1'; targets: ${all_targets[*]}" >&2
  exit 2
fi
seconds=$2
build=build-fuzz

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZORVIK_FUZZ=ON "${launcher[@]}" >/dev/null
nice cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Seeds from the sample files: whole packages, and their main parts as the part-level
# targets take them.
seeds=$build/seeds
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds"/{xlsx_workbook,xlsx_sheet,docx_template,docx_compose}
  python3 - "$seeds" <<'PY'
import pathlib, re, sys, zipfile
seeds = pathlib.Path(sys.argv[1])
for n, path in enumerate(sorted(pathlib.Path("samples").rglob("*"))):
    if path.suffix == ".xlsx":
        (seeds / "xlsx_workbook" / f"{n}.xlsx").write_bytes(path.read_bytes())
        with zipfile.ZipFile(path) as z:
            names = z.namelist()
            for name in names:
                if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", name):
                    sheet = z.read(name).decode("utf-8", "replace")
                    m = re.search(r"<sheetData>(.*)</sheetData>", sheet, re.S)
                    text = m.group(1) if m else ""
                    if "xl/sharedStrings.xml" in names:
                        sst = z.read("xl/sharedStrings.xml").decode("utf-8", "replace")
                        items = re.findall(r"<si>(.*?)</si>", sst, re.S)
                        text += "\n--strings--\n" + "\n".join(items[:200])
                    if "xl/styles.xml" in names:
                        text += "\n--styles--\n" + z.read("xl/styles.xml").decode("utf-8", "replace")
                    out = seeds / "xlsx_sheet" / f"{n}-{name.rsplit('/', 1)[1]}"
                    out.write_text(text[:200000], encoding="utf-8")
    elif path.suffix == ".docx":
        data = path.read_bytes()
        for target in ("docx_template", "docx_compose"):
            (seeds / target / f"{n}.docx").write_bytes(data)
        with zipfile.ZipFile(path) as z:
            parts = [z.read(p).decode("utf-8", "replace") if p in z.namelist() else ""
                     for p in ("word/document.xml", "word/styles.xml", "word/numbering.xml")]
            (seeds / "docx_template" / f"{n}.xml").write_text("\n--part--\n".join(parts),
                                                              encoding="utf-8")
PY
fi

failed=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  dirs=("$build/corpus/$t")
  for d in "$seeds/$t" "fuzz/corpus/$t" "fuzz/regressions/$t"; do
    if [ -d "$d" ]; then dirs+=("$d"); fi
  done
  fixed=()
  if [ -n "${FUZZ_SEED:-}" ]; then fixed+=(-seed="$FUZZ_SEED"); fi
  for pair in ${FUZZ_RUNS:-}; do
    if [ "${pair%%=*}" = "$t" ]; then fixed+=(-runs="${pair#*=}"); fi
  done
  echo "== $t: $seconds s ${fixed[*]}"
  if nice -n 15 "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -max_len=262144 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" "${fixed[@]}" \
    "${dirs[@]}" \
    >"$build/findings/$t.log" 2>&1; then
    grep -E "^(Done|stat::number_of_executed_units)" "$build/findings/$t.log" || true
  else
    echo "$t FAILED: see $build/findings/$t.log and $build/findings/$t/"
    grep -E "^==[0-9]+==ERROR|SUMMARY|Test unit written" "$build/findings/$t.log" || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
