#!/usr/bin/env bash
# Builds Zorvik for 64-bit Windows on this Debian machine: installs the cross tools,
# cross-builds the libraries when they are not in the cache yet (tools/windows/deps.sh),
# then the program and its tests into build-win64/. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/windows/install-deps.sh
prefixes="$(tools/windows/deps.sh | tail -n1)"
export ZORVIK_WIN64_PREFIX="$prefixes"
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows/toolchain-mingw64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefixes" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" \
  -DZORVIK_BUILD_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build build-win64
