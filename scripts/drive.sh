#!/usr/bin/env bash
# Runs one road of a program against a simulated board and drives it from outside as a user would
# (scripts/ui-driver.py): the accessibility bus to find and read the controls, XTest pointer clicks
# to press them. Needs an X display and a D-Bus session (xvfb-run -a dbus-run-session ...).
#   scripts/drive.sh tavrel|kormund|handover SHOTS_FOLDER
# handover: Tavrel, started from an unrelated folder, finds an Xelb 22 board and starts Kormund,
# which updates the board; the board's record then must show every memory, the DSP program and a reset.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
road=$1
shots=$(mkdir -p "$2" && cd "$2" && pwd)
build=${BUILD_DIR:-$root/build}
source "$root/scripts/env.sh"
source "$root/scripts/boards.sh"
case "$road" in
  tavrel|handover) exe=$build/tavrel/tavrel ;;
  kormund) exe=$build/kormund/kormund ;;
  *) echo "usage: drive.sh tavrel|kormund|handover SHOTS" >&2; exit 2 ;;
esac
board_for "$road" "$build"
if [ "$road" != tavrel ]; then
  # The board holds each memory's write until the driver has printed that memory's status, so a
  # loaded machine makes the road slower rather than the printout shorter.
  export UI_DRIVER_GATE="$shots/gate"
  : >"$UI_DRIVER_GATE"
  board+=(--gate "$UI_DRIVER_GATE")
fi

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset QT_QPA_PLATFORM
pids=() work=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT

bus=""
for b in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do [ -x "$b" ] && bus=$b; done
[ -n "$bus" ] || { echo "no accessibility bus launcher (at-spi2-core)" >&2; exit 1; }
"$bus" --launch-immediately >/dev/null 2>&1 & pids+=($!)
# A program started before the accessibility bus answers never shows on it.
deadline=$((SECONDS + 60))  # by the clock: a loaded machine may be slow to start it
while [ "$SECONDS" -lt "$deadline" ]; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
    grep -q 'unix:' && break
  sleep 0.1
done

simout="$shots/board.txt"
start_board "$simout" || { echo "FAILED: the simulated board did not start: $(cat "$simout")" >&2; exit 1; }
simpid=$board_pid
pids+=($simpid)
export FTD2XX_DEVICES=$board_path
echo "Simulated board on $FTD2XX_DEVICES"

# The program starts in a folder of its own that holds none of its data: it finds that beside itself.
work=$(mktemp -d)
export TMPDIR="$shots"  # Tavrel's update log goes beside the screenshots
rm -f "$shots/Zorcabupdate.log" "$shots"/*.png
(cd "$work" && exec "$exe") >"$shots/program.txt" 2>&1 & pids+=($!)

/usr/bin/python3 "$root/scripts/ui-driver.py" "$road" "$shots" "$shots/Zorcabupdate.log"
rc=$?

if [ "$road" != tavrel ]; then
  kill "$simpid"; wait "$simpid" 2>/dev/null
  # Kormund's library for the board's model: every memory written, the DSP program, one reset.
  writes=$(grep -c '^command 3 memory' "$simout")
  dsp=$(grep -c '^command 1 memory 15 length 7680' "$simout")
  resets=$(sed -n 's/^resets //p' "$simout")
  echo "The board was sent $writes memories, the DSP program $dsp time(s), and reset ${resets:-0} time(s)."
  if [ "$rc" -eq 0 ] && { [ "$writes" -lt 1 ] || [ "$dsp" -ne 1 ] || [ "${resets:-0}" -ne 1 ]; }; then
    echo "FAILED: the board was not updated" ; rc=1
  fi
fi
rm -rf "$work"
exit $rc
