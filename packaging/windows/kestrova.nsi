; The Windows installer: a per-machine install under Program Files with Start-menu and desktop
; shortcuts and an entry in Add/Remove Programs; /S installs and uninstalls silently.
; scripts/package-windows runs makensis with:
;   VERSION  2.11            STAGE  the portable folder it made (the programs and 说明.txt)
;   OUTFILE  the installer
;   RUNTIME  a file with the macros RUNTIME_FILES and RUNTIME_DELETES for the runtime DLLs, if any
Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include "${RUNTIME}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrova"

Name "Kestrova ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kestrova"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kestrova ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "Kestrova"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "Kestrova ${VERSION} 安装程序"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Kestrova"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Kestrova"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\kestrova-cli.exe"
  File "${STAGE}\说明.txt"
  !insertmacro RUNTIME_FILES
  File "${STAGE}\kestrova.exe"
  ; Tells the programs they are installed wherever the folder is: settings go to %APPDATA%\Kestrova.
  FileOpen $0 "$INSTDIR\installed" w
  FileWrite $0 "This file marks an installed Kestrova: the programs beside it keep their settings in$\r$\n"
  FileWrite $0 "%APPDATA%\Kestrova and propose their packages in Documents.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Kestrova"
  CreateShortcut "$SMPROGRAMS\Kestrova\Kestrova.lnk" "$INSTDIR\kestrova.exe"
  CreateShortcut "$DESKTOP\Kestrova.lnk" "$INSTDIR\kestrova.exe"
  CreateShortcut "$SMPROGRAMS\Kestrova\Kestrova 命令行.lnk" "$SYSDIR\cmd.exe" \
    '/k ""$INSTDIR\kestrova-cli.exe" --help"' "$INSTDIR\kestrova-cli.exe"
  CreateShortcut "$SMPROGRAMS\Kestrova\说明.lnk" "$INSTDIR\说明.txt"
  CreateShortcut "$SMPROGRAMS\Kestrova\卸载 Kestrova.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kestrova ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kestrova"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestrova.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Takes away what the installer put there; the users' settings in %APPDATA%\Kestrova and their
; packages stay.
Section "Uninstall"
  SetShellVarContext all
  Delete "$DESKTOP\Kestrova.lnk"
  Delete "$SMPROGRAMS\Kestrova\Kestrova.lnk"
  Delete "$SMPROGRAMS\Kestrova\Kestrova 命令行.lnk"
  Delete "$SMPROGRAMS\Kestrova\说明.lnk"
  Delete "$SMPROGRAMS\Kestrova\卸载 Kestrova.lnk"
  RMDir "$SMPROGRAMS\Kestrova"
  Delete "$INSTDIR\kestrova.exe"
  Delete "$INSTDIR\kestrova-cli.exe"
  !insertmacro RUNTIME_DELETES
  Delete "$INSTDIR\说明.txt"
  Delete "$INSTDIR\installed"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
