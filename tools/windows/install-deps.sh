#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing the Windows program here
# needs, and a deb-src entry for the suite so that tools/windows/deps.sh can fetch the
# libraries' Debian sources. Needs root (or sudo).
set -euo pipefail

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

packages=(
  cmake ninja-build pkgconf make dpkg-dev xz-utils
  g++-mingw-w64-x86-64-posix nasm libz-mingw-w64-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  wine64 nsis zip unzip python3 xvfb imagemagick
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

sources=/etc/apt/sources.list.d/zorvik-deb-src.sources
need_update=false
if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
  # The same archive, suite and keyring as the binary entry.
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  $sudo tee "$sources" >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=true
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || $need_update; then
  $sudo apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
