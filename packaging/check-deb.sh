#!/bin/sh
# Checks Murmora's Debian package without installing it:
#   lintian   Debian's package checker: no error and no warning (the
#             informational notes it prints are explained in the README)
#   contents  unpacked into a private folder: every file where hosts and
#             desktops look for it, an LV2 host lists the plug-in, pluginval
#             validates the VST3 (strictness 5; skipped when
#             ../shared/tools/pluginval is absent) and murmora-render runs
#
# Usage: packaging/check-deb.sh lintian|contents DIST_DIR
# Exits 77 (a skip for CTest) when DIST_DIR holds no package or the check's
# tool is not installed.
set -eu
cd "$(dirname "$0")/.."

[ $# -eq 2 ] || { echo "usage: check-deb.sh lintian|contents DIST_DIR"; exit 2; }
mode="$1"
deb="$(find "$2" -maxdepth 1 -name 'murmora_*.deb' 2>/dev/null | head -n 1)"
[ -n "$deb" ] || { echo "check-deb: no murmora_*.deb in '$2'; run packaging/make-packages.sh"; exit 77; }

if [ "$mode" = lintian ]; then
  command -v lintian >/dev/null || { echo "check-deb: lintian is not installed (scripts/setup.sh installs it)"; exit 77; }
  echo "check-deb: lintian $(basename "$deb")"
  status=0
  report="$(lintian --fail-on error,warning --display-info "$deb" 2>&1)" || status=$?
  printf '%s\n' "$report" | grep -v 'running with root privileges' || true
  if [ "$status" -ne 0 ]; then echo "FAILED lintian: errors or warnings above"; exit 1; fi
  echo "ok   lintian: no error, no warning"
  exit 0
fi
[ "$mode" = contents ] || { echo "check-deb: unknown check '$mode'"; exit 2; }

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT INT TERM
dpkg-deb -x "$deb" "$unpacked"
# Programs that look for presets see a private, empty home.
export HOME="$unpacked/home"
mkdir -p "$HOME"

failures=0
check() { # check DESCRIPTION COMMAND...
  description="$1"; shift
  if "$@"; then echo "ok   $description"; else echo "FAILED $description"; failures=$((failures + 1)); fi
}

for file in \
  usr/lib/vst3/Murmora.vst3/Contents/x86_64-linux/Murmora.so \
  usr/lib/lv2/Murmora.lv2/manifest.ttl \
  usr/lib/clap/Murmora.clap \
  usr/bin/murmora \
  usr/bin/murmora-render \
  usr/share/applications/murmora.desktop \
  usr/share/icons/hicolor/256x256/apps/murmora.png \
  usr/share/man/man1/murmora-render.1.gz \
  usr/share/doc/murmora/copyright \
  usr/share/doc/murmora/user-guide.html
do
  check "/$file" test -s "$unpacked/$file"
done

lv2_listed() { LV2_PATH="$unpacked/usr/lib/lv2" lv2ls | grep -qx 'urn:valkam-plugins:murmora'; }
check "lv2ls lists urn:valkam-plugins:murmora from /usr/lib/lv2" lv2_listed

render_help() { "$unpacked/usr/bin/murmora-render" --help | grep -q '^usage: murmora-render'; }
check "murmora-render --help" render_help

clap_info="$(cd .. && pwd)/shared/tools/clap-info"
if [ -x "$clap_info" ]; then
  clap_loads() { "$clap_info" "$unpacked/usr/lib/clap/Murmora.clap" | grep -q '"com.valkam-plugins.murmora"'; }
  check "clap-info loads /usr/lib/clap/Murmora.clap and lists com.valkam-plugins.murmora" clap_loads
else
  echo "skip clap-info: not found at $clap_info"
fi

pluginval="$(cd .. && pwd)/shared/tools/pluginval"
if [ -x "$pluginval" ]; then
  # The editor tests on a virtual display, where there is one to start.
  display="xvfb-run -a"
  gui_tests=""
  command -v xvfb-run >/dev/null || { display=""; gui_tests="--skip-gui-tests"; }
  validate() {
    $display timeout 600 "$pluginval" --strictness-level 5 $gui_tests \
      --validate "$unpacked/usr/lib/vst3/Murmora.vst3" >"$unpacked/pluginval.log" 2>&1 ||
      { tail -n 40 "$unpacked/pluginval.log"; return 1; }
  }
  check "pluginval, strictness 5${gui_tests:+ (no display: $gui_tests)}, on /usr/lib/vst3/Murmora.vst3" validate
else
  echo "skip pluginval: not found at $pluginval"
fi

[ "$failures" -eq 0 ]
