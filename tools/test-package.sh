#!/usr/bin/env bash
# Packs an already built tree into a Debian package, unpacks it into a scratch root with
# dpkg -x and checks what a user would get: the programs run from /usr/bin and find their
# resources, the menu entry is valid, the dependencies come from the programs.
#
#   tools/test-package.sh BUILD_DIR      (a build tree with zorvik and zorvik-cli built)
#   tools/test-package.sh --deb FILE    (a package made by tools/package.sh)
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "test-package: $*" >&2
  exit 1
}

if [ "${1:-}" = "--deb" ]; then
  deb="$2"
else
  build="$1"
  (cd "$build" && cpack -G DEB -B "$work/pack" >/dev/null) || fail "cpack failed"
  deb="$(find "$work/pack" -maxdepth 1 -name 'zorvik_*.deb' | head -n 1)"
fi
[ -f "$deb" ] || fail "no package"
case "$(basename "$deb")" in zorvik_*_amd64.deb) ;; *) fail "unexpected name $(basename "$deb")" ;; esac

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/zorvik usr/bin/zorvik-cli usr/share/zorvik/resources/logo.png \
  usr/share/zorvik/resources/License.txt usr/share/applications/zorvik.desktop \
  usr/share/icons/hicolor/96x96/apps/zorvik.png usr/share/man/man1/zorvik.1.gz \
  usr/share/man/man1/zorvik-cli.1.gz usr/share/doc/zorvik/changelog.gz \
  usr/share/zorvik/samples/merge/Список.xlsx usr/share/zorvik/samples/course/templates; do
  [ -e "$root/$file" ] || fail "missing /$file"
done
[ ! -e "$root/usr/share/zorvik/resources/desktop" ] || fail "the menu entry is among the resources"

version="$("$root/usr/bin/zorvik-cli" --version)"
[ "$version" = "zorvik-cli $(dpkg-deb -f "$deb" Version)" ] || fail "zorvik-cli --version says '$version'"
if ldd "$root/usr/bin/zorvik" | grep -q "not found"; then fail "zorvik lacks libraries"; fi

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libzip libicu libc6; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -q libreoffice-writer <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "LibreOffice is not recommended"

if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/zorvik.desktop" || fail "invalid menu entry"
fi

# The installed program finds its resources in /usr/share/zorvik, wherever it is started.
out="$work/out"
mkdir -p "$out"
(cd "$work" && "$root/usr/bin/zorvik-cli" decline "Иванова Анна Сергеевна" >"$out/names.jsonl") ||
  fail "zorvik-cli decline failed"
grep -q "Ивановой" "$out/names.jsonl" || fail "unexpected declension: $(cat "$out/names.jsonl")"
# An installed window writes its log into the user's state folder, not where it was started.
state="$work/state"
(cd "$out" && XDG_STATE_HOME="$state" QT_QPA_PLATFORM=offscreen timeout 5 "$root/usr/bin/zorvik" \
  >/dev/null 2>&1) || true
[ -f "$state/zorvik/error.log" ] || fail "the installed window made no log in \$XDG_STATE_HOME/zorvik"
[ ! -e "$out/error.log" ] || fail "the installed window wrote error.log into its working folder"

# What a Debian maintainer would fix: lintian finds no error and no warning.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" ||
    fail "lintian finds errors or warnings"
fi

echo "package ok: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
