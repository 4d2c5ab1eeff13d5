#!/usr/bin/env bash
# The demo: Tavrel (default) or Kormund ("./run kormund") on the screen. With no FTDI device
# attached, a simulated board is put on a pseudo-terminal and the program talks to it.
set -euo pipefail
cd "$(dirname "$0")/.."
prog=${1:-tavrel}
case "$prog" in
  tavrel) exe=build/tavrel/tavrel; sim=build/sim/xelb24/xelb24-sim ;;
  kormund) exe=build/kormund/kormund; sim=build/sim/xelb22/xelb22-sim ;;
  *) echo "usage: ./run [tavrel|kormund]" >&2; exit 2 ;;
esac

has_ftdi() {
  for d in /sys/bus/usb-serial/drivers/ftdi_sio/*; do [ -e "$d" ] && return 0; done
  return 1
}

simpid=""
cleanup() { [ -n "$simpid" ] && kill "$simpid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -z "${FTD2XX_DEVICES+x}" ] && ! has_ftdi; then
  if [ -x "$sim" ]; then
    simlog=$(mktemp)
    "$sim" >"$simlog" 2>&1 & simpid=$!
    for _ in $(seq 50); do [ -s "$simlog" ] && break; sleep 0.1; done
    pty=$(head -n 1 "$simlog")
    export FTD2XX_DEVICES="$pty"
    echo "No FTDI device attached: a simulated board waits on $pty"
  else
    echo "No FTDI device attached and no simulator built ($sim)." >&2
  fi
fi

# The programs open their data files (Kormund's ".m22" libraries) from the current folder: the
# program's own folder, where the build puts them.
exe=$(realpath "$exe")
cd "$(dirname "$exe")"
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running under a virtual X server (xvfb-run)."
  xvfb-run -a "$exe"
else
  "$exe"
fi
