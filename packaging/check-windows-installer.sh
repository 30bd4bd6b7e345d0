#!/bin/sh
# Installs and uninstalls Murmora's Windows installer under Wine, silently, as
# a user or a deployment tool would, in a fresh prefix:
#   1. a user preset is placed in the prefix's user preset folder;
#   2. "setup.exe /S" puts the bundle's DLL into
#      Common Files\VST3\Murmora.vst3\Contents\x86_64-win and the CLAP into
#      Common Files\CLAP, and registers the uninstaller in Add/Remove Programs
#      (name, publisher, version, size), and the documents into the program
#      folder under the names their links use;
#   3. the Windows VST3 and CLAP test hosts load the installed copies and check them;
#   4. the registered quiet uninstall command removes the bundle, the CLAP, the
#      program folder and the registry entry, and leaves the user preset as it was.
#
# Usage: packaging/check-windows-installer.sh DIST_DIR WINDOWS_BUILD WORK_DIR
#   DIST_DIR holds Murmora-VERSION-windows-x64-setup.exe (make-packages.sh);
#   WINDOWS_BUILD the cross-built test host; the prefix goes into WORK_DIR.
# Exits 77 (a skip for CTest) when the installer or the test host is missing.
set -eu
cd "$(dirname "$0")/.."

[ $# -eq 3 ] || { echo "usage: check-windows-installer.sh DIST_DIR WINDOWS_BUILD WORK_DIR"; exit 2; }
dist="$1"
installer="$(find "$dist" -maxdepth 1 -name 'Murmora-*-windows-x64-setup.exe' 2>/dev/null | head -n 1)"
host="$(find "$2/tests/host" -name 'murmora_vst3_host.exe' -type f 2>/dev/null | head -n 1)"
clap_host="$(find "$2/tests/host" -name 'murmora_clap_host.exe' -type f 2>/dev/null | head -n 1)"
if [ -z "$installer" ] || [ -z "$host" ] || [ -z "$clap_host" ]; then
  echo "check-windows-installer: no installer in '$dist' or no Windows test host in '$2'; run scripts/build-windows.sh and packaging/make-packages.sh"
  exit 77
fi
version="$(basename "$installer" | sed 's/^Murmora-\(.*\)-windows-x64-setup\.exe$/\1/')"
mkdir -p "$3"
work="$(cd "$3" && pwd)"

# The test host opens the editor: on a fresh virtual display, never the user's.
if [ -z "${MURMORA_CHECK_INSTALLER_XVFB:-}" ]; then
  MURMORA_CHECK_INSTALLER_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

export WINEPREFIX="$work/installer-wine-prefix"
. ./scripts/wine.sh
trap stop_wine EXIT INT TERM

failures=0
check() { # check DESCRIPTION COMMAND...
  description="$1"; shift
  if "$@"; then echo "ok   $description"; else echo "FAILED $description"; failures=$((failures + 1)); fi
}
# Runs a Windows program, at most $1 seconds, then waits for every process it left.
run_windows() {
  limit="$1"; shift
  status=0
  timeout "$limit" "$wine" "$@" || status=$?
  timeout 120 "$wineserver" -w || true
  [ "$status" -ne 124 ] || echo "check-windows-installer: '$*' timed out"
  return "$status"
}

if ! fresh_wine_prefix; then
  echo "check-windows-installer: the Wine prefix could not be created"
  exit 1
fi

drive_c="$WINEPREFIX/drive_c"
bundle="$drive_c/Program Files/Common Files/VST3/Murmora.vst3"
dll="$bundle/Contents/x86_64-win/Murmora.vst3"
clap="$drive_c/Program Files/Common Files/CLAP/Murmora.clap"
program_folder="$drive_c/Program Files/Valkam Plugins/Murmora"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Murmora'
registry_entry() { "$wine" reg query "$uninstall_key" /reg:64 2>/dev/null | tr -d '\r'; }
no_registry_entry() { ! "$wine" reg query "$uninstall_key" /reg:64 >/dev/null 2>&1; }
has_value() { registry_entry | grep -Eq "^ +$1 +$2 +$3\$"; }

# 1. A user preset saved before installing.
appdata="$("$wine" cmd /c 'echo %APPDATA%' | tr -d '\r')"
presets="$("$wine" winepath -u "$appdata\\Valkam Plugins\\Murmora 2\\Presets" | tr -d '\r')"
mkdir -p "$presets"
preset="$presets/Kept Through Uninstall.murmorapreset"
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<PARAMETERS>\r\n  <PARAM id="time" value="750.0"/>\r\n</PARAMETERS>\r\n' >"$preset"
cp "$preset" "$work/preset-before-install"

# 2. Silent install.
check "silent install ($(basename "$installer") /S)" run_windows 300 "$installer" /S
check "the DLL is at Common Files/VST3/Murmora.vst3/Contents/x86_64-win/Murmora.vst3" test -f "$dll"
check "the CLAP is at Common Files/CLAP/Murmora.clap" test -f "$clap"
for document in user-guide.html user-guide.md release-notes.html changelog.md signal-flow.png signal-flow.dot editor.png README.md; do
  check "the program folder holds $document" test -f "$program_folder/$document"
done
check "Add/Remove Programs: DisplayName Murmora" has_value DisplayName REG_SZ Murmora
check "Add/Remove Programs: Publisher Valkam Plugins" has_value Publisher REG_SZ 'Valkam Plugins'
check "Add/Remove Programs: DisplayVersion $version" has_value DisplayVersion REG_SZ "$version"
check "Add/Remove Programs: EstimatedSize" has_value EstimatedSize REG_DWORD '0x[0-9a-f]*[1-9a-f][0-9a-f]*'
check "Add/Remove Programs: QuietUninstallString" has_value QuietUninstallString REG_SZ '.*Uninstall\.exe" /S'

# 3. The installed copy in the test host.
log="$work/check-windows-installer-host.log"
status=0
timeout 600 "$wine" "$host" 'C:\Program Files\Common Files\VST3\Murmora.vst3\Contents\x86_64-win\Murmora.vst3' \
  identity parameters layouts state quick-audio editor >"$log" 2>&1 || status=$?
tr -d '\r' <"$log" | sed 's/^/  host: /'
check "the test host passes its checks on the installed copy" test "$status" -eq 0
status=0
timeout 600 "$wine" "$clap_host" 'C:\Program Files\Common Files\CLAP\Murmora.clap' \
  --vst3 'C:\Program Files\Common Files\VST3\Murmora.vst3\Contents\x86_64-win\Murmora.vst3' \
  descriptor ports parameters state >"$log" 2>&1 || status=$?
tr -d '\r' <"$log" | sed 's/^/  clap host: /'
check "the CLAP test host passes its checks on the installed copy" test "$status" -eq 0

# 4. Silent uninstall through the command Add/Remove Programs would run.
quiet_uninstall="$(registry_entry | sed -n 's/^ *QuietUninstallString *REG_SZ *"\(.*\)" \/S$/\1/p')"
check "silent uninstall (${quiet_uninstall:-no uninstaller registered} /S)" run_windows 300 "${quiet_uninstall:-missing}" /S
check "the bundle is gone" test ! -e "$bundle"
check "the CLAP is gone" test ! -e "$clap"
check "the program folder is gone" test ! -e "$program_folder"
check "the Add/Remove Programs entry is gone" no_registry_entry
check "the user preset is untouched" cmp -s "$preset" "$work/preset-before-install"

[ "$failures" -eq 0 ]
