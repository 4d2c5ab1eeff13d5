#!/usr/bin/env bash
# The demo: Tavrel (default) or Kormund ("./run kormund") on the screen. With no FTDI device
# attached, a simulated board is put on a pseudo-terminal and the program talks to it.
# Without a display the demo drives the update road itself under a virtual X server, from outside
# the program as a user would (scripts/drive.sh), prints what the program says and keeps a
# screenshot of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
source scripts/boards.sh
prog=${1:-tavrel}
case "$prog" in
  tavrel|kormund) exe=build/$prog/$prog ;;
  *) echo "usage: ./run [tavrel|kormund]" >&2; exit 2 ;;
esac
board_for "$prog" build

if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  shots=${DEMO_SHOTS:-$PWD/build/demo-$prog}
  echo "No display: the demo drives $prog's update road itself under a virtual X server."
  echo "Screenshots of each step go to $shots"
  set +e
  scripts/xvfb-session scripts/drive.sh "$prog" "$shots" 2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
  rc=$?
  echo "Screenshots: $shots"
  exit $rc
fi

has_ftdi() {
  for d in /sys/bus/usb-serial/drivers/ftdi_sio/*; do [ -e "$d" ] && return 0; done
  return 1
}

simpid="" simlog=""
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null
  [ -n "$simlog" ] && rm -f "$simlog"
  return 0
}
trap cleanup EXIT

if [ -z "${FTD2XX_DEVICES+x}" ] && ! has_ftdi; then
  if [ -x "${board[0]}" ]; then
    simlog=$(mktemp)
    start_board "$simlog" || { echo "The simulated board did not start: $(cat "$simlog")" >&2; exit 1; }
    simpid=$board_pid
    pty=$board_path
    export FTD2XX_DEVICES="$pty"
    echo "No FTDI device attached: a simulated board waits on $pty"
  else
    echo "No FTDI device attached and no simulator built (${board[0]})." >&2
  fi
fi

# Both programs find their data beside their own executables, whatever the current folder.
"$exe"
