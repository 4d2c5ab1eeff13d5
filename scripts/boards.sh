# The demo's simulated board for each road (sourced by demo.sh and drive.sh):
#   board_for tavrel|kormund|handover BUILD_DIR   sets the array `board` to the board's command
# Tavrel's cabinet runs firmware 5.2, older than the one the update writes. The Xelb 22 board answers
# Tavrel's probe as well as Kormund (the hand-over needs both), and keeps the cable's pace, 57600 baud,
# so that a library takes on the screen the seconds it takes on the real line (DEMO_BOARD_PACE=baud
# sets another rate; without a display, drive.sh adds a gate that waits for its driver).
board_for() {
  case "$1" in
    tavrel) board=("$2/sim/xelb24/xelb24-sim" --fw 5.2) ;;
    kormund|handover) board=("$2/sim/xelb22/xelb22-sim" --pace "${DEMO_BOARD_PACE:-57600}") ;;
    *) return 1 ;;
  esac
}

# start_board FILE   starts the board with its output in FILE and waits, by the clock, for the
# first line, the path of its terminal. Sets board_pid, and board_path (empty when none came; the
# output then says why).
# FILE is emptied first: an earlier run's path may name a terminal that now serves another program.
start_board() {
  local out=$1 deadline=$((SECONDS + 60))
  : >"$out"
  "${board[@]}" >"$out" 2>&1 & board_pid=$!
  board_path=
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$board_pid" 2>/dev/null; do
    if [ "$(wc -l <"$out")" -ge 1 ]; then
      board_path=$(head -n 1 "$out")
      [ -c "$board_path" ] && return 0
      board_path=  # an error message, not a terminal
      return 1
    fi
    sleep 0.1
  done
  return 1
}
