#!/usr/bin/env bash
# Cross-builds the libraries Zorvik needs for 64-bit Windows from Debian's own source
# packages, each into a prefix of its own under the cache folder:
#
#   $ZORVIK_WIN64_CACHE/<source package>-<Debian version>/
#
# (default cache ~/.cache/zorvik-win64). A prefix that holds its `.built` stamp is reused;
# a new Debian version of a package gets a new prefix, so it is rebuilt. Prints the list of
# prefixes, separated by ';', as its last line (tools/windows/build.sh reads it).
#
#   tools/windows/deps.sh            build whatever is missing
#   tools/windows/deps.sh qt6-base   build only that one (and what it needs)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${ZORVIK_WIN64_CACHE:-$HOME/.cache/zorvik-win64}"
jobs="${JOBS:-$(nproc)}"
toolchain="$here/toolchain-mingw64.cmake"
mkdir -p "$cache/src"
# zlib comes built for MinGW from Debian's own source (libz-mingw-w64-dev).
zlib=/usr/x86_64-w64-mingw32

log() { echo "[deps] $*" >&2; }

# The Debian version of a source package as the archive serves it.
source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'
}

# prefix_of PACKAGE: the prefix folder for the archive's current version of PACKAGE.
prefix_of() {
  local v
  v="$(source_version "$1")"
  [ -n "$v" ] || { log "no source package $1 (is a deb-src entry configured?)"; exit 1; }
  echo "$cache/$1-${v//:/_}"
}

# unpack PACKAGE: unpacks the Debian source (Debian's patches applied) once and prints
# its folder.
unpack() {
  local package="$1" v dir
  v="$(source_version "$package")"
  dir="$cache/src/$package-${v//:/_}"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -q "$package=$v" >&2)
    local tree
    tree="$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)"
    mv "$tree" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# cmake_build SOURCE PREFIX ARGS...: configure, build and install one CMake project.
cmake_build() {
  local src="$1" prefix="$2"
  shift 2
  local build="$prefix.build"
  rm -rf "$build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$ZORVIK_WIN64_PREFIX" "$@" >&2
  cmake --build "$build" -j "$jobs" >&2
  cmake --install "$build" >&2
  rm -rf "$build"
}

# Qt: Core, Gui, Widgets, the windows platform plugin and the Windows styles, as shared
# libraries (the LGPL lets a user replace them; the program's own code stays in its .exe).
# Host tools (moc, rcc, uic) come from Debian's qt6-base-dev-tools.
build_qt6_base() {
  local prefix="$1" src
  src="$(unpack qt6-base)"
  cmake_build "$src" "$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_icu=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_opengl=ON -DFEATURE_openssl=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_freetype=OFF
}

# ICU: a native build first (its data tools run on the build machine), then the cross
# build against it; static libraries with the data in one of them.
build_icu() {
  local prefix="$1" src
  src="$(unpack icu)/source"
  local native="$prefix.native" cross="$prefix.cross"
  rm -rf "$native" "$cross"
  mkdir -p "$native" "$cross"
  (cd "$native" && "$src/configure" --disable-tests --disable-samples --disable-extras \
      --disable-icuio --disable-layoutex >&2 && make -j "$jobs" >&2)
  (cd "$cross" && "$src/configure" --host=x86_64-w64-mingw32 --with-cross-build="$native" \
      --prefix="$prefix" --enable-static --disable-shared --disable-tests --disable-samples \
      --disable-extras --disable-icuio --disable-layoutex --disable-tools \
      CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
      CFLAGS="-O2" CXXFLAGS="-O2 -std=c++17" CPPFLAGS="-DU_STATIC_IMPLEMENTATION" >&2 &&
    make -j "$jobs" >&2 && mkdir -p "$prefix/bin" && make install >&2)
  # The MinGW rules install the data library beside the programs.
  mv "$prefix/bin/sicudt.a" "$prefix/lib/libsicudt.a"
  rm -rf "$native" "$cross"
}

build_libzip() {
  local prefix="$1" src
  src="$(unpack libzip)"
  cmake_build "$src" "$prefix" -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include"
}

build_pugixml() {
  local prefix="$1" src
  src="$(unpack pugixml)"
  cmake_build "$src" "$prefix" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
}

build_fmtlib() {
  local prefix="$1" src
  src="$(unpack fmtlib)"
  cmake_build "$src" "$prefix" -DBUILD_SHARED_LIBS=OFF -DFMT_TEST=OFF -DFMT_DOC=OFF
}

build_nlohmann_json3() {
  local prefix="$1" src
  src="$(unpack nlohmann-json3)"
  cmake_build "$src" "$prefix" -DJSON_BuildTests=OFF
}

build_googletest() {
  local prefix="$1" src
  src="$(unpack googletest)"
  cmake_build "$src" "$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
}

build_libxlsxwriter() {
  local prefix="$1" src
  src="$(unpack libxlsxwriter)"
  # Its Windows code (UTF-8 file names as wide names, the workbook's zip through Win32
  # calls) is left out for MinGW; take it in, or Cyrillic paths would go through the
  # ANSI code page.
  sed -i '/^#ifdef __MINGW32__$/,/^#endif$/d' "$src/src/packager.c" "$src/src/utility.c"
  sed -i 's/^    if(MSVC)$/    if(WIN32)/' "$src/CMakeLists.txt"
  cmake_build "$src" "$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF \
    -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include"
}

# ISA-L: its own makefile, which knows MinGW (nasm for the assembly kernels).
build_libisal() {
  local prefix="$1" src
  src="$(unpack libisal)"
  (cd "$src" && make -f Makefile.unx clean >/dev/null 2>&1 || true)
  (cd "$src" && make -f Makefile.unx -j "$jobs" arch=mingw host_cpu=x86_64 \
      CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar AS=nasm \
      lib_name=bin/isa-l.a bin/isa-l.a >&2)
  mkdir -p "$prefix/lib" "$prefix/include/isa-l"
  cp "$src/bin/isa-l.a" "$prefix/lib/libisal.a"
  cp "$src"/include/*.h "$prefix/include/isa-l/"
  cp "$src/isa-l.h" "$prefix/include/" 2>/dev/null || true
}

# Build order: a package's dependencies come before it.
all_packages=(libzip pugixml fmtlib nlohmann-json3 libxlsxwriter googletest icu libisal qt6-base)
wanted=("${@:-${all_packages[@]}}")

prefixes=()
for package in "${all_packages[@]}"; do prefixes+=("$(prefix_of "$package")"); done
ZORVIK_WIN64_PREFIX="$(IFS=';'; echo "${prefixes[*]}")"
export ZORVIK_WIN64_PREFIX

for package in "${wanted[@]}"; do
  prefix="$(prefix_of "$package")"
  if [ -f "$prefix/.built" ]; then
    log "$package: reusing $prefix"
    continue
  fi
  log "$package: building into $prefix"
  start=$(date +%s)
  rm -rf "$prefix"
  "build_${package//-/_}" "$prefix"
  touch "$prefix/.built"
  log "$package: built in $(($(date +%s) - start)) s"
done
echo "$ZORVIK_WIN64_PREFIX"
