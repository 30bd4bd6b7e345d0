; Murmora's Windows installer (NSIS 3). Built by packaging/make-packages.sh,
; which passes:
;   VERSION  the project version (x.y.z)
;   BUNDLE   the Murmora.vst3 bundle folder to install
;   CLAP     the Murmora.clap file to install
;   DOCS     a folder with LICENSE.txt, typewriter-LICENSE.txt,
;            CLAP-LICENSES.txt, expat-LICENSE.txt (CR LF), user-guide.html
;            and its pictures, release-notes.html, their Markdown sources
;            user-guide.md and changelog.md, signal-flow.dot and README.md
;   ICON     the installer's icon
;   OUTFILE  the installer to write
;
; The VST3 bundle goes where every VST3 host looks on 64-bit Windows,
; %CommonProgramFiles%\VST3, and the CLAP where every CLAP host looks,
; %CommonProgramFiles%\CLAP; the user guide, the release notes, the README,
; the licences and the uninstaller go to %ProgramFiles%\Valkam Plugins\Murmora,
; under the names the documents' links use. /S installs and uninstalls
; silently. The user's own presets (under the roaming application data) are
; never touched.

; The installer is a 64-bit program, like the plug-in: 32-bit Windows refuses
; to start it with its own message ("This app can't run on your PC"), and the
; 64-bit-only Wine of the checks runs it.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Murmora"
!define PUBLISHER "Valkam Plugins"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"
!define GUIDE "user-guide.html"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
BrandingText "${PUBLISHER}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}, GNU GPL version 3"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs the ${PRODUCT} ${VERSION} plug-in, a tape-styled reverse delay, as a VST3 and a CLAP into$\r$\n$\r$\n    ${VST3_FOLDER}\${PRODUCT}.vst3$\r$\n    ${CLAP_FOLDER}\${PRODUCT}.clap$\r$\n$\r$\nwhere every VST3 and CLAP host looks, and its user guide into$\r$\n$\r$\n    $INSTDIR$\r$\n$\r$\nClose your music programs first; rescan plug-ins in them afterwards."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${DOCS}/LICENSE.txt"
!define MUI_PAGE_HEADER_TEXT "Typeface licence"
!define MUI_PAGE_HEADER_SUBTEXT "The editor's lettering is the Latin Modern Mono typeface."
!define MUI_LICENSEPAGE_TEXT_TOP "The typeface built into ${PRODUCT} comes under the GUST Font License:"
!insertmacro MUI_PAGE_LICENSE "${DOCS}/typewriter-LICENSE.txt"
!define MUI_PAGE_HEADER_TEXT "CLAP licences"
!define MUI_PAGE_HEADER_SUBTEXT "The CLAP plug-in is built with clap-juce-extensions, the CLAP headers and clap-helpers."
!define MUI_LICENSEPAGE_TEXT_TOP "These parts of ${PRODUCT}.clap come under the MIT licence:"
!insertmacro MUI_PAGE_LICENSE "${DOCS}/CLAP-LICENSES.txt"
!define MUI_PAGE_HEADER_TEXT "Expat licence"
!define MUI_PAGE_HEADER_SUBTEXT "Saved settings and presets are read with the expat XML parser."
!define MUI_LICENSEPAGE_TEXT_TOP "Expat, built into ${PRODUCT}, comes under the MIT licence:"
!insertmacro MUI_PAGE_LICENSE "${DOCS}/expat-LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${GUIDE}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the user guide"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Install"
  ; A bundle left by an earlier version goes first, so no stale file stays.
  RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
  SetOutPath "${VST3_FOLDER}"
  File /r "${BUNDLE}"
  SetOutPath "${CLAP_FOLDER}"
  File "${CLAP}"

  SetOutPath "$INSTDIR"
  File "${DOCS}/${GUIDE}"
  File "${DOCS}/release-notes.html"
  File "${DOCS}/*.png"
  File "${DOCS}/user-guide.md"
  File "${DOCS}/changelog.md"
  File "${DOCS}/signal-flow.dot"
  File "${DOCS}/README.md"
  File "${DOCS}/LICENSE.txt"
  File "${DOCS}/typewriter-LICENSE.txt"
  File "${DOCS}/CLAP-LICENSES.txt"
  File "${DOCS}/expat-LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Installed size in KiB, as Add/Remove Programs shows it.
  ${GetSize} "${VST3_FOLDER}\${PRODUCT}.vst3" "/S=0K" $0 $1 $2
  ${GetSize} "$INSTDIR" "/S=0K" $3 $1 $2
  IntOp $0 $0 + $3
  ${GetSize} "${CLAP_FOLDER}" "/M=${PRODUCT}.clap /S=0K" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  RMDir /r "${VST3_FOLDER}\${PRODUCT}.vst3"
  Delete "${CLAP_FOLDER}\${PRODUCT}.clap"
  RMDir "${CLAP_FOLDER}"
  Delete "$INSTDIR\${GUIDE}"
  Delete "$INSTDIR\release-notes.html"
  Delete "$INSTDIR\*.png"
  Delete "$INSTDIR\user-guide.md"
  Delete "$INSTDIR\changelog.md"
  Delete "$INSTDIR\signal-flow.dot"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\typewriter-LICENSE.txt"
  Delete "$INSTDIR\CLAP-LICENSES.txt"
  Delete "$INSTDIR\expat-LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\${PUBLISHER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The user's presets in the roaming application data are left as they are.
SectionEnd
