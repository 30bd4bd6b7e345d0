#!/bin/sh
# murmora-render from the outside: a good render, and bad input that must give
# a one-line error, a non-zero exit and no (half-written) output.
# usage: render_cli_test.sh RENDER MAKE_DEMO_INPUT
set -u
render="$1"
make_input="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$make_input" "$work/in.wav" || fail "demo input not written"

# A good render: 32-bit float WAV, a one-line summary, exit 0.
summary="$("$render" "$work/in.wav" "$work/out.wav" --set time=420 --set feedback=50 --tail 2 2>/dev/null)"
[ $? -eq 0 ] || fail "good render exits non-zero"
[ -s "$work/out.wav" ] || fail "good render wrote nothing"
echo "$summary" | grep -q "peak .* dBFS, RMS .* dBFS" || fail "summary line missing: $summary"
[ "$(echo "$summary" | wc -l)" -eq 1 ] || fail "summary is not one line"
fmt="$(grep -obUa "fmt " "$work/out.wav" | head -1 | cut -d: -f1)"
format="$(od -An -tu2 -j$((fmt + 8)) -N2 "$work/out.wav" | tr -d ' ')"
bits="$(od -An -tu2 -j$((fmt + 22)) -N2 "$work/out.wav" | tr -d ' ')"
{ [ "$format" = 3 ] || [ "$format" = 65534 ]; } && [ "$bits" = 32 ] || fail "output is not 32-bit float (format $format, bits $bits)"
ls -a "$work" | grep -q partial && fail "temporary file left behind"

# Bad input: each case exits with its status (2 for a wrong command line, 1 for
# a render that cannot be done) and one line on stderr, and an existing output
# file is left exactly as it was.
echo "keep me" > "$work/existing.wav"
echo "not audio" > "$work/text.wav"
check_bad() {
  what="$1"; expected="$2"; shift 2
  "$render" "$@" >/dev/null 2>"$work/err"
  status=$?
  [ $status -eq "$expected" ] || fail "$what: exit status $status, expected $expected"
  [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$what: error is not one line: $(cat "$work/err")"
  [ "$(cat "$work/existing.wav")" = "keep me" ] || fail "$what: existing output changed"
}
check_bad "missing input" 1 "$work/nope.wav" "$work/existing.wav"
check_bad "unsupported input" 1 "$work/text.wav" "$work/existing.wav"
check_bad "unknown parameter" 2 "$work/in.wav" "$work/existing.wav" --set tiem=300
check_bad "out-of-range value" 2 "$work/in.wav" "$work/existing.wav" --set feedback=101
check_bad "not a number" 2 "$work/in.wav" "$work/existing.wav" --set mix=loud
check_bad "output over input" 1 "$work/in.wav" "$work/in.wav"
check_bad "unknown preset" 1 "$work/in.wav" "$work/existing.wav" --preset "No Such Preset"
check_bad "unknown option" 2 "$work/in.wav" "$work/existing.wav" --louder
check_bad "option without its value" 2 "$work/in.wav" "$work/existing.wav" --block
check_bad "a change at a negative time" 2 "$work/in.wav" "$work/existing.wav" --at -1 freeze=1
check_bad "a change without its setting" 2 "$work/in.wav" "$work/existing.wav" --at 1
check_bad "a change of an unknown parameter" 2 "$work/in.wav" "$work/existing.wav" --at 1 frieze=1

# A change during the render lands at its own sample, whatever the block size:
# OUTPUT dropped to -60 dB at 0.25 s gives the same file in blocks of 4096
# (the change inside a block) as in blocks of 32 (on a block's edge at 48 kHz).
for block in 32 4096; do
  "$render" "$work/in.wav" "$work/at-$block.wav" --block "$block" --tail 0 --at 0.25 output=-60 >/dev/null 2>&1 ||
    fail "render with --at in blocks of $block"
done
cmp -s "$work/at-32.wav" "$work/at-4096.wav" || fail "--at lands elsewhere in blocks of 4096 than in blocks of 32"
"$render" "$work/in.wav" "$work/at-none.wav" --block 4096 --tail 0 >/dev/null 2>&1
cmp -s "$work/at-none.wav" "$work/at-4096.wav" && fail "--at changed nothing"
"$make_input" "$work/in2.wav"
cmp -s "$work/in.wav" "$work/in2.wav" || fail "the input was changed by a render"

[ $failures -eq 0 ] && echo "render CLI: ok"
exit $failures
