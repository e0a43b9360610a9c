#!/usr/bin/env bash
# Builds and packages the Windows program (tools/windows/package.sh), then tests it under
# Wine, in a Wine prefix of its own:
#   1. every test program of the cross build (CTest, with Wine as the emulator);
#   2. the sample jobs of tools/demo.sh through zorvik-cli.exe, whose outputs must equal
#      the Linux build's: the same file names, documents and workbooks;
#   3. the installer: a silent install, the installed zorvik-cli.exe --version, the
#      Start-menu shortcut, and a silent uninstall that leaves nothing behind.
# Ends with the line "N passed, N failed" (each test program and each check counts one).
set -uo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
tools/windows/package.sh || { echo "0 passed, 1 failed"; exit 1; }

wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
scratch="$(mktemp -d)"
trap 'WINEPREFIX="$scratch/wine" "$wineserver" -k >/dev/null 2>&1; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w

passed=0
failed=0
check() {
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "passed: $name"
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}

# 1. The test programs.
echo "== test programs under Wine"
(cd build-win64 && ctest --output-on-failure --timeout 900) | tee "$scratch/ctest.log"
summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$scratch/ctest.log" | tail -n1)
if [ -n "$summary" ]; then
  total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
  bad=$(echo "$summary" | sed -E 's/.*, ([0-9]+) tests failed.*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
else
  echo "FAILED: no test summary from CTest"
  failed=$((failed + 1))
fi

# 2. The sample jobs, on Linux and under Wine.
echo "== sample jobs: Linux against Windows"
linux_cli=build/cli/zorvik-cli
if [ ! -x "$linux_cli" ]; then
  tools/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target zorvik-cli
fi
cat >"$scratch/zorvik-cli" <<EOF
#!/bin/sh
exec "$wine" "$root/build-win64/cli/zorvik-cli.exe" "\$@"
EOF
chmod +x "$scratch/zorvik-cli"
tools/demo.sh "$linux_cli" "$scratch/linux-output" >"$scratch/linux-demo.log" 2>&1
tools/demo.sh "$scratch/zorvik-cli" "$scratch/wine-output" >"$scratch/wine-demo.log" 2>&1
check "sample jobs ran under Wine" grep -q "Файлы\|Files written" "$scratch/wine-demo.log"
check "sample outputs equal the Linux build's" \
  python3 tools/windows/compare_outputs.py "$scratch/linux-output" "$scratch/wine-output"
check "messages equal the Linux build's" \
  diff <(sed 's/[0-9][0-9]_[0-9][0-9]_[0-9][0-9]/HH_MM_SS/g' "$scratch/linux-demo.log") \
  <(sed 's/[0-9][0-9]_[0-9][0-9]_[0-9][0-9]/HH_MM_SS/g' "$scratch/wine-demo.log")

# 3. The installer.
echo "== installer under Wine"
version=$(sed -n 's/^project(zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
user="$(id -un)"
local_app="$WINEPREFIX/drive_c/users/$user/AppData/Local"
installed="$local_app/Programs/Zorvik"
shortcut="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Зорвик.lnk"
"$wine" "dist/zorvik-$version-win64-setup.exe" /S
"$wineserver" -w
check "installed into %LOCALAPPDATA%\\Programs\\Zorvik" test -f "$installed/zorvik.exe" \
  -a -f "$installed/zorvik-cli.exe" -a -f "$installed/plugins/platforms/qwindows.dll" \
  -a -f "$installed/translations/qtbase_ru.qm" -a -f "$installed/resources/logo.png"
check "Start-menu shortcut" test -f "$shortcut"
check "installed zorvik-cli.exe --version" \
  sh -c "'$wine' '$installed/zorvik-cli.exe' --version | grep -qx 'zorvik-cli $version'"
"$wine" "$installed/uninstall.exe" /S
"$wineserver" -w
for _ in $(seq 1 30); do [ -e "$installed" ] || break; sleep 1; done
check "uninstalled: no folder left" test ! -e "$installed"
check "uninstalled: no shortcut left" test ! -e "$shortcut"
check "uninstalled: no registry entry left" \
  sh -c "! '$wine' reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorvik' >/dev/null 2>&1"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
