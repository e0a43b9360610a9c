; The installer of Zorvik for Windows: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Zorvik, with a Start-menu shortcut; in Russian.
; tools/windows/package.sh runs makensis with VERSION, STAGE (the files to install),
; FILES (the uninstaller's list of them) and OUTFILE defined.
; A 64-bit installer for the 64-bit program (Unicode).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvik"

Name "Зорвик ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zorvik"
BrandingText "Зорвик ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "Зорвик"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы Зорвик"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "BSD-2-Clause"

!define MUI_ICON "${STAGE}\zorvik.ico"
!define MUI_UNICON "${STAGE}\zorvik.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\zorvik.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Зорвик"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Зорвик"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Зорвик.lnk" "$INSTDIR\zorvik.exe" "" "$INSTDIR\zorvik.ico" 0 \
    SW_SHOWNORMAL "" "Создание документов ДПО и ПО"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Зорвик"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Команда разработчиков Зорвик"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvik.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly what the installer put there (and the program's log), so that files a
; user saved into the folder are never lost; the folders go when they are empty.
Section "Uninstall"
  SetShellVarContext current
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Зорвик.lnk"
  Delete "$LOCALAPPDATA\Zorvik\error.log"
  RMDir "$LOCALAPPDATA\Zorvik"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
