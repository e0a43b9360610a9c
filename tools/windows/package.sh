#!/usr/bin/env bash
# Makes the Windows packages from a cross build (tools/windows/build.sh, run first):
#   dist/zorvik-<version>-win64-setup.exe   the installer (NSIS; per user, no administrator)
#   dist/zorvik-<version>-win64.zip         the same files as a portable folder
# Every DLL the programs load is checked against the package and the DLLs Windows ships.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
tools/windows/build.sh
prefixes="$(tools/windows/deps.sh | tail -n1)"
qt_prefix=""
IFS=';' read -r -a prefix_list <<<"$prefixes"
for p in "${prefix_list[@]}"; do
  if [ -f "$p/bin/Qt6Core.dll" ]; then qt_prefix="$p"; fi
done
[ -n "$qt_prefix" ] || { echo "no Qt for Windows in the cache" >&2; exit 1; }

version=$(sed -n 's/^project(zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage="$root/build-win64/stage/Zorvik"
rm -rf "$root/build-win64/stage"
mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations"

cp build-win64/app/zorvik.exe build-win64/cli/zorvik-cli.exe "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets; do cp "$qt_prefix/bin/$dll.dll" "$stage/"; done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/plugins/styles/"
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$runtime/$dll" "$stage/"; done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
cp /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
cp tools/windows/qt.conf "$stage/"
cp -r resources "$stage/resources"
rm -rf "$stage/resources/desktop" "$stage/resources/windows" "$stage/resources/man" \
  "$stage/resources/debian"
cp -r samples "$stage/samples"
rm -f "$stage/samples/README.md"
cp resources/windows/zorvik.ico "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe

# Every DLL a program or library of the package imports is in the package or is part of
# Windows itself.
windows_dlls="advapi32 authz bcrypt comdlg32 crypt32 d3d11 d3d12 d3d9 dwmapi dwrite dxgi
gdi32 imm32 kernel32 mpr msvcrt netapi32 ole32 oleaut32 opengl32 setupapi shell32 shcore
shlwapi user32 userenv uxtheme version winmm ws2_32 wtsapi32 dnsapi iphlpapi comctl32 winspool.drv
api-ms-win-core-synch-l1-2-0 api-ms-win-core-winrt-l1-1-0 api-ms-win-core-winrt-string-l1-1-0"
missing=0
while IFS= read -r -d '' binary; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    if [ -n "$(find "$stage" -iname "$dll" -print -quit)" ]; then continue; fi
    if echo " $windows_dlls " | tr '\n' ' ' | grep -qi " ${lower%.dll} \| ${lower} "; then continue; fi
    echo "missing: $dll, imported by ${binary#$stage/}" >&2
    missing=1
  done
done < <(find "$stage" \( -name '*.exe' -o -name '*.dll' \) -print0)
[ "$missing" -eq 0 ] || { echo "the package lacks DLLs" >&2; exit 1; }

# The uninstaller's list: each installed file, then each folder, deepest first.
files="$root/build-win64/stage/files.nsh"
(
  cd "$stage"
  find . -type f | sed 's|^\./||; s|/|\\|g' | sort | sed 's|^|  Delete "$INSTDIR\\|; s|$|"|'
  find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | sort -r | sed 's|^|  RMDir "$INSTDIR\\|; s|$|"|'
) >"$files"

mkdir -p dist
setup="dist/zorvik-$version-win64-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" \
  -DOUTFILE="$root/$setup" tools/windows/zorvik.nsi
portable="dist/zorvik-$version-win64.zip"
rm -f "$portable"
(cd "$root/build-win64/stage" && zip -qr -9 "$root/$portable" Zorvik)
ls -l "$setup" "$portable"
