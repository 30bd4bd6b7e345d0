#!/bin/sh
# The standard plug-in validators on the built bundles.
#
#   tests/validators/run-validator.sh TOOLS_DIR pluginval-vst3 BUNDLE
#   tests/validators/run-validator.sh TOOLS_DIR pluginval-lv2  LV2_BUNDLE
#   tests/validators/run-validator.sh TOOLS_DIR vst3-validator BUNDLE
#   tests/validators/run-validator.sh TOOLS_DIR clap-info      CLAP_FILE
#
# TOOLS_DIR holds pluginval, vst3-validator and clap-info (../shared/tools
# beside the project); where a tool is missing the check says so and is
# skipped (77).
set -eu
tools="$1"; check="$2"; bundle="$3"

need() {
    if [ ! -x "$tools/$1" ]; then
        echo "SKIPPED: $tools/$1 is not there (the standard validators are provided beside the project in CI)"
        exit 77
    fi
}

case "$check" in
    pluginval-vst3)
        need pluginval
        exec xvfb-run -a "$tools/pluginval" --strictness-level 10 --random-seed 0x4d75726d --validate "$bundle"
        ;;
    pluginval-lv2)
        # pluginval finds an LV2 only by its URI, and only in ~/.lv2 and the
        # system folders: a private HOME whose .lv2 holds the bundle.
        need pluginval
        home="$(mktemp -d)"
        trap 'rm -rf "$home"' EXIT
        mkdir -p "$home/.lv2"
        ln -s "$(cd "$bundle" && pwd)" "$home/.lv2/Murmora.lv2"
        HOME="$home" xvfb-run -a "$tools/pluginval" --strictness-level 10 --random-seed 0x4d75726d --validate urn:valkam-plugins:murmora
        ;;
    vst3-validator)
        need vst3-validator
        log="$(mktemp)"
        trap 'rm -f "$log"' EXIT
        status=0
        "$tools/vst3-validator" -e "$bundle" >"$log" 2>&1 || status=$?
        tail -n 5 "$log"
        # The single program's name is empty on purpose; any other error fails.
        errors="$(grep -E '\bERROR\b' "$log" | grep -v 'Program 000: has no name' || true)"
        if [ -n "$errors" ]; then
            echo "$errors"
            exit 1
        fi
        if [ "$status" -ne 0 ] && ! grep -q 'Program 000: has no name' "$log"; then
            echo "vst3-validator failed (exit $status) without an ERROR line"
            exit 1
        fi
        passed="$(grep -c '\[Succeeded\]' "$log" || true)"
        echo "vst3-validator: $passed tests succeeded; only the single program's intended empty name reported"
        ;;
    clap-info)
        # Loads the CLAP, creates the plug-in and lists what a host learns; the
        # JSON is checked by check-clap-info.py.
        need clap-info
        json="$(mktemp)"
        trap 'rm -f "$json"' EXIT
        "$tools/clap-info" "$bundle" >"$json"
        /usr/bin/python3 "$(dirname "$0")/check-clap-info.py" <"$json"
        ;;
    *)
        echo "unknown check: $check" >&2
        exit 2
        ;;
esac
