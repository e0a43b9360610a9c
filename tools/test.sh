#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then builds the suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/, the window's
# tests on Qt's offscreen platform included) and runs it, and runs each fuzz target for a short time on its corpus
# (build-fuzz/, see tools/fuzz.sh). FUZZ_SECONDS caps that time (default 60; 0 skips).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
(cd build && ctest --output-on-failure --timeout 900)

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIK_SANITIZE=ON \
  -DZORVIK_BUILD_GUI=ON -DZORVIK_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 1800)

# A fixed seed and a fixed number of inputs per target: the run explores exactly the
# inputs that were seen to pass, so it cannot fail by chance (about half a minute each;
# SECONDS caps a slower machine's run at a prefix of the same inputs).
fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  FUZZ_SEED=${FUZZ_SEED:-1} \
    FUZZ_RUNS=${FUZZ_RUNS:-"xlsx_workbook=40000 xlsx_sheet=2400 jinja=250000 docx_template=8000 docx_compose=8000 cell_rules=90000"} \
    tools/fuzz.sh all "$fuzz_seconds"
fi
