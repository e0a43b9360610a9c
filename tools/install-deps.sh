#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the program need
# and this machine lacks. Needs root (or sudo).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkgconf
  qt6-base-dev libzip-dev libisal-dev libpugixml-dev libxlsxwriter-dev libicu-dev libfmt-dev
  nlohmann-json3-dev libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev python3
  xvfb fonts-dejavu-core
  libreoffice-writer-nogui libreoffice-calc-nogui poppler-utils
  qt6-translations-l10n dpkg-dev desktop-file-utils file python3 lintian valgrind time
)
# Node.js and npm fetch the name-declension rules at build time; a machine may already
# have them from elsewhere, and Debian's npm conflicts with other Node.js builds.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
