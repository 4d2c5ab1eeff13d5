#!/usr/bin/env bash
# demo_shown_test.sh SOURCE_DIR BUILD_DIR   (under an X server and a D-Bus session)
# The driven Tavrel demo prints a status text when its label shows, not while it is hidden: the
# connection gives the hidden step label its text "Waiting for initialization.", which shows only
# during the update, after the firmware's rewrite.
set -uo pipefail
src=$1 build=$2
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
BUILD_DIR=$build "$src/scripts/drive.sh" tavrel "$shots" >"$shots/out" 2>&1 ||
  fail "the road did not reach its end: $(cat "$shots/out")"
texts=$(grep -e '^status: ' -e '^user: ' "$shots/out")
before=$(sed '/^user: presses .UPDATE!!!.$/q' <<<"$texts" | grep '^status: Waiting for init')
[ -z "$before" ] || fail "printed before the update, while hidden: $before"
grep -qx 'status: Waiting for initialization\.' <<<"$texts" ||
  fail "the restart's step was not printed when it showed: $(cat "$shots/out")"
echo "passed: the step label's text printed once it showed"
