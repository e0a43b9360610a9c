#!/usr/bin/env bash
# Builds the Debian package dist/zorvik_<version>_amd64.deb.
#
#   tools/package.sh [BUILD_DIR]
#
# BUILD_DIR (default build-package) is configured for a release build with the window
# and without tests when it is not configured yet; an existing build tree is reused as it
# is. Needs cmake, ninja, dpkg-dev (dpkg-shlibdeps) and the build's own dependencies
# (tools/install-deps.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-package}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_BUILD_GUI=ON \
    -DZORVIK_BUILD_TESTS=OFF -DZORVIK_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target zorvik zorvik-cli

mkdir -p "$root/dist"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb="$(find "$work" -maxdepth 1 -name 'zorvik_*.deb' | head -n 1)"
if [ -z "$deb" ]; then
  echo "package.sh: cpack made no package" >&2
  exit 1
fi
mv -f "$deb" "$root/dist/"
echo "$root/dist/$(basename "$deb")"
