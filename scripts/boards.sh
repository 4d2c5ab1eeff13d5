# The demo's simulated board for each road (sourced by demo.sh and drive.sh):
#   board_for tavrel|kormund|handover BUILD_DIR   sets the array `board` to the board's command
# Tavrel's cabinet runs firmware 5.2, older than the one the update writes. The Xelb 22 board answers
# Tavrel's probe as well as Kormund (the hand-over needs both), and keeps the cable's pace, 57600 baud,
# so that a library takes on the screen the seconds it takes on the real line.
board_for() {
  case "$1" in
    tavrel) board=("$2/sim/xelb24/xelb24-sim" --fw 5.2) ;;
    kormund|handover) board=("$2/sim/xelb22/xelb22-sim" --pace 57600) ;;
    *) return 1 ;;
  esac
}
