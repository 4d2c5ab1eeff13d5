#!/usr/bin/env bash
# demo_statuses_test.sh SOURCE_DIR BUILD_DIR   (under an X server and a D-Bus session)
# The driven Kormund demo prints the status of every memory the board was sent, and of the DSP
# program, in the order sent, though each screenshot takes longer than the whole transfer
# (UI_DRIVER_SHOT_DELAY). The demo's board keeps the cable's pace and holds each memory's write
# until the driver has printed its status (the gate file), so a loaded machine makes the road
# slower, not the printout shorter.
set -uo pipefail
src=$1 build=$2
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
BUILD_DIR=$build UI_DRIVER_SHOT_DELAY=8 "$src/scripts/drive.sh" kormund "$shots" >"$shots/out" 2>&1 ||
  fail "the road did not reach its end: $(cat "$shots/out")"
sent=$(sed -n 's/^command 3 memory \([0-9]*\) .*/\1/p' "$shots/board.txt")
[ -n "$sent" ] || fail "the board was sent no memory: $(cat "$shots/board.txt")"
shown=$(sed -n 's/^status: Sending DATA\.\.\. to Memory \([0-9]*\)$/\1/p' "$shots/out")
[ "$(paste -sd' ' <<<"$shown")" = "$(paste -sd' ' <<<"$sent")" ] ||
  fail "the board was sent memories $(paste -sd' ' <<<"$sent"), the demo printed $(paste -sd' ' <<<"$shown"): $(cat "$shots/out") $(cat "$shots/board.txt")"
grep -q '^status: Sending DATA\.\.\. DSP Program' "$shots/out" || fail "no DSP program step: $(cat "$shots/out")"
# The driver let each transfer on once it had printed its status, the DSP program's (15) last, and
# no transfer went on without it.
opened=$(sed -n 's/^memory //p' "$shots/gate" | paste -sd' ')
[ "$opened" = "$(paste -sd' ' <<<"$sent") 15" ] || fail "the driver opened the gate for: $opened"
! grep '^gate ran out' "$shots/board.txt" || fail "the board went on without the driver: $(cat "$shots/out")"
for n in $(seq -f '%02g' 1 5); do
  ls "$shots/$n-"*.png >/dev/null 2>&1 || fail "screenshot $n not saved: $(ls "$shots")"
done
echo "passed: every memory ($(paste -sd' ' <<<"$sent")) and the DSP program"
