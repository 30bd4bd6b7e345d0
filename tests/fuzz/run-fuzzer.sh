#!/bin/sh
# Runs one fuzz target from its seed corpus with its dictionary.
#
#   tests/fuzz/run-fuzzer.sh BUILD_DIR state|preset [libFuzzer options...]
#
# New inputs go to BUILD_DIR/fuzz/<name>/corpus, crashes to BUILD_DIR/fuzz/<name>/.
# Exits 77 (skipped) when the checking build has no fuzzers.
# A long local run: tests/fuzz/run-fuzzer.sh build-asan state -runs=2000000
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"; name="$2"; shift 2

case "$name" in
    state)  program="$build/tests/fuzz/murmora_fuzz_state_block" ;;
    preset) program="$build/tests/fuzz/murmora_fuzz_preset_file" ;;
    *) echo "unknown fuzz target: $name" >&2; exit 2 ;;
esac

if [ ! -x "$program" ]; then
    echo "SKIPPED: $program is not built (scripts/build-checked.sh builds it)"
    exit 77
fi

work="$build/fuzz/$name"
mkdir -p "$work/corpus"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$here/../sanitizers/ubsan.supp}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/../sanitizers/lsan.supp}"

exec "$program" -dict="$here/parameter-state.dict" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "$here/corpus/$name"
