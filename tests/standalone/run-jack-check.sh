#!/bin/sh
# The Standalone on a JACK server of its own (the dummy driver: no sound card
# needed) on a virtual display, with a private HOME for its settings. Skipped,
# with a message, where JACK's server is not installed.
#   tests/standalone/run-jack-check.sh PROBE STANDALONE
set -eu
probe="$1"
standalone="$2"

if ! command -v jackd >/dev/null 2>&1; then
    echo "SKIPPED: jackd is not installed (Debian package jackd2)"
    exit 77
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIPPED: xvfb-run is not installed"
    exit 77
fi

work="$(mktemp -d)"
server="murmora-check-$$"
jackd -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
cleanup() {
    kill "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The server is up once a client can reach it.
export JACK_DEFAULT_SERVER="$server"
tries=0
until jack_lsp >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 50 ] || ! kill -0 "$jack_pid" 2>/dev/null; then
        echo "FAIL: the JACK server did not start"
        cat "$work/jackd.log"
        exit 1
    fi
    sleep 0.2
done

mkdir -p "$work/home"
HOME="$work/home" timeout 90 xvfb-run -a "$probe" "$standalone"
