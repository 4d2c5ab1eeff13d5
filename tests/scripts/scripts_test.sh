#!/usr/bin/env bash
# scripts_test.sh CHECK SOURCE_DIR BUILD_DIR
# Runs ./run or ./test from a copy of the project's scripts, with cmake, ctest and the package tools
# replaced by recorders (the build records its arguments and stops ./run before its demo), then checks
# what they were asked. Nothing is built, installed or started for real, except the demo's boards and
# the two programs (started by hand, as a newcomer does).
set -uo pipefail
check=$1 src=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The copy: the scripts alone, and an empty build folder for ./test to enter.
mkdir -p "$work/tree/build" "$work/bin" "$work/tmp"
cp -r "$src/run" "$src/test" "$src/scripts" "$work/tree/"
log=$work/calls
for tool in cmake ctest; do
  cat >"$work/bin/$tool" <<SHIM
#!/bin/sh
echo "$tool \$* | LC_ALL=\${LC_ALL-unset} XDG_RUNTIME_DIR=\${XDG_RUNTIME_DIR-unset}" >>"$log"
case " \$* " in *" --build "*) exit \${SHIM_BUILD_RC:-0} ;; esac
# A pass of the suite may fail (SHIM_FAIL_FIRST, SHIM_FAIL_ES), naming a test as ctest does.
rc=0
if [ "$tool" = ctest ]; then
  if [ "\${LC_ALL-}" = es_ES.UTF-8 ]; then rc=\${SHIM_FAIL_ES:-0}; else rc=\${SHIM_FAIL_FIRST:-0}; fi
  [ "\$rc" = 0 ] || { mkdir -p Testing/Temporary; echo "7:Failed.Under\${LC_ALL:-TheCallers}" >Testing/Temporary/LastTestsFailed.log; }
  # One skipped test, as ctest's log holds it.
  mkdir -p Testing/Temporary
  printf '3/9 Test: Needs.Root\nOutput:\n/x/y.cpp:12: Skipped\nonly root can\n<end of output>\n' >Testing/Temporary/LastTest.log
fi
exit \$rc
SHIM
done
# Every package counts as installed (but those in SHIM_MISSING) and the comma locale as there (but
# with SHIM_NO_LOCALE): nothing is installed. SHIM_UID stands for the caller's user id.
cat >"$work/bin/dpkg-query" <<'SHIM'
#!/bin/sh
for last; do :; done
case " ${SHIM_MISSING-} " in *" $last "*) exit 1 ;; esac
printf "install ok installed"
SHIM
printf '#!/bin/sh\n[ -n "${SHIM_NO_LOCALE-}" ] || echo es_ES.utf8\n' >"$work/bin/locale"
printf '#!/bin/sh\n[ "$1" = -u ] && [ -n "${SHIM_UID-}" ] && exec echo "$SHIM_UID"\nexec /usr/bin/id "$@"\n' >"$work/bin/id"
for tool in apt-get sudo su localedef; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ -n "${SHIM_ROOT_TOOLS-}" ] && exit 0\necho "%s must not run" >&2; exit 99\n' \
    "$tool" "$log" "$tool" >"$work/bin/$tool"
done
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH" TMPDIR="$work/tmp"

caught_term() {  # the program takes SIGTERM once its application object is made
  local mask
  mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
}

# ./run's build stops there (the demo never starts); ./test goes on to its ctest calls.
run() { SHIM_BUILD_RC=3 "$work/tree/run" "$@" >"$work/out" 2>&1; }
test_() { "$work/tree/test" "$@" >"$work/out" 2>&1; }
build_call() { grep -m1 '^cmake --build' "$log" || fail "no build was asked for: $(cat "$work/out")"; }
# The -j values of a call, in order.
jobs_of() { sed 's/ | .*//' <<<"$1" | grep -o -- '-j [^ ]*' | cut -c4- | paste -sd' '; }

case "$check" in
RunBuildsOnlyTheDemo)
  run
  call=$(build_call)
  targets=$(sed -n 's/.* --target \([^|]*\) |.*/\1/p' <<<"$call")
  [ -n "$targets" ] || fail "./run builds every target: $call"
  # Everything the targets build, as the real build system has it.
  built=$( { ninja -C "$build" -t inputs $targets; ninja -C "$build" -t query $targets | sed -n 's/^    //p'; } | sort -u)
  for need in tavrel/tavrel kormund/kormund tavrel/tavrel_kormund_beside sim/xelb24/xelb24-sim \
      sim/xelb22/xelb22-sim tools/kormund_library/kormund_library tools/sampledata/tavrel_sample_data; do
    grep -qx "$need" <<<"$built" || fail "./run does not build $need"
  done
  extra=$(grep -E '^(tests|fuzz|bench)/' <<<"$built" | head -5)
  [ -z "$extra" ] || fail "./run builds tests, fuzz targets or benchmarks: $extra"
  ;;
JobsCapsBuildAndTests)
  n=$(( $(nproc) + 1 ))  # never the default
  JOBS=$n run
  [ "$(jobs_of "$(build_call)")" = "$n" ] || fail "JOBS=$n ./run builds with: $(build_call)"
  : >"$log"
  JOBS=$n test_ -R Pattern || fail "./test: $(cat "$work/out")"
  [ "$(jobs_of "$(build_call)")" = "$n" ] || fail "JOBS=$n ./test builds with: $(build_call)"
  [ "$(grep -c '^ctest' "$log")" = 2 ] || fail "./test did not run ctest twice: $(cat "$log")"
  while read -r call; do
    [ "$(jobs_of "$call")" = "$n" ] || fail "JOBS=$n ./test runs: $call"
  done < <(grep '^ctest' "$log")
  # The caller's own -j comes last, so it holds for the tests; the build keeps JOBS.
  : >"$log"
  JOBS=$n test_ -j 1 || fail "./test -j 1: $(cat "$work/out")"
  [ "$(jobs_of "$(build_call)")" = "$n" ] || fail "JOBS=$n ./test -j 1 builds with: $(build_call)"
  while read -r call; do
    [ "$(jobs_of "$call")" = "$n 1" ] || fail "JOBS=$n ./test -j 1 runs: $call"
  done < <(grep '^ctest' "$log")
  # Without JOBS, one job a processor.
  : >"$log"
  unset JOBS
  run
  [ "$(jobs_of "$(build_call)")" = "$(nproc)" ] || fail "./run builds with: $(build_call)"
  ;;
BadJobsIsRefused)
  for bad in 0 -3 two 2x ""; do
    : >"$log"
    JOBS=$bad run; rc=$?
    if [ -z "$bad" ]; then  # empty is unset: the default
      [ "$(jobs_of "$(build_call)")" = "$(nproc)" ] || fail "JOBS= ./run builds with: $(build_call)"
      continue
    fi
    [ "$rc" = 2 ] || fail "JOBS=$bad ./run ended with $rc"
    grep -q "JOBS must be a whole number above 0" "$work/out" || fail "JOBS=$bad: $(cat "$work/out")"
    ! grep -q '^cmake' "$log" || fail "JOBS=$bad still configured or built: $(cat "$log")"
  done
  ;;
RuntimeFolderIsPrivate)
  uid=$(id -u)
  private() { [ -d "$1" ] && [ ! -L "$1" ] && [ "$(stat -c '%u %a' "$1")" = "$uid 700" ]; }
  folder_of() { sed -n 's/.*XDG_RUNTIME_DIR=//p' "$log" | sort -u; }
  # This test's own, as ctest gives it (ctest makes one where its caller has none).
  private "${XDG_RUNTIME_DIR:-}" || fail "ctest gives the tests XDG_RUNTIME_DIR='${XDG_RUNTIME_DIR:-}'"
  # None given: both scripts make a private one, and the build and the tests get it.
  unset XDG_RUNTIME_DIR
  for script in run test_; do
    : >"$log"
    $script
    dirs=$(folder_of)
    [ "$(wc -l <<<"$dirs")" = 1 ] && private "$dirs" || fail "${script%_} gave XDG_RUNTIME_DIR '$dirs'"
  done
  # A wider folder where ours would be (another user's, or left so): a fresh private one instead.
  chmod 0755 "$work/tmp/runtime-$uid"
  : >"$log"
  run
  dirs=$(folder_of)
  [ "$dirs" != "$work/tmp/runtime-$uid" ] && private "$dirs" || fail "beside a wider folder: '$dirs'"
  # The caller's own is kept.
  : >"$log"
  mkdir -m 0700 "$work/mine"
  XDG_RUNTIME_DIR=$work/mine run
  [ "$(folder_of)" = "$work/mine" ] || fail "the caller's folder was replaced by '$(folder_of)'"
  ! grep -q XDG_RUNTIME_DIR "$work/out" || fail "$(cat "$work/out")"
  ;;
DemoBoardsKeepTheCablePace)
  source "$src/scripts/boards.sh"
  # The cable's rate unless DEMO_BOARD_PACE asks for another.
  for pace in "" 9600; do
    for road in kormund handover; do
      if [ -n "$pace" ]; then export DEMO_BOARD_PACE=$pace; else unset DEMO_BOARD_PACE; fi
      board_for "$road" "$build" || fail "no board for $road"
      start_board "$work/board" || fail "the $road board did not start: $(cat "$work/board")"
      kill -TERM "$board_pid"; wait "$board_pid"
      grep -qx "line ${pace:-57600} baud" "$work/board" ||
        fail "the $road board (${board[*]}) said: $(cat "$work/board")"
    done
  done
  ;;
FuzzJobsCapTheBuild)
  # fuzz/run.sh with stand-in targets: each notes how many targets run at its start and prints its
  # own rate as libFuzzer does. JOBS caps the build; FUZZ_PARALLEL, not JOBS, runs targets side by side.
  mkdir -p "$work/tree/fuzz" "$work/tree/build-fuzz/fuzz" "$work/running"
  cp "$src/fuzz/run.sh" "$work/tree/fuzz/"
  names=(alpha beta gamma delta)
  for i in "${!names[@]}"; do
    t=${names[$i]}
    : >"$work/tree/fuzz/${t}_fuzz.cpp"
    cat >"$work/tree/build-fuzz/fuzz/fuzz_$t" <<FAKE
#!/bin/bash
touch "$work/running/\$\$"
ls "$work/running" | wc -l >>"$work/seen"
sleep 0.3
rm "$work/running/\$\$"
echo "stat::number_of_executed_units: 99"
echo "stat::average_exec_per_sec: 10$i"
FAKE
    chmod +x "$work/tree/build-fuzz/fuzz/fuzz_$t"
  done
  fuzz() { "$work/tree/fuzz/run.sh" 1 >"$work/out" 2>&1; }
  most() { sort -n "$work/seen" | tail -1; }
  n=$(( $(nproc) + 1 ))
  JOBS=$n fuzz || fail "fuzz/run.sh: $(cat "$work/out")"
  [ "$(jobs_of "$(build_call)")" = "$n" ] || fail "JOBS=$n fuzz/run.sh builds with: $(build_call)"
  [ "$(most)" = 1 ] || fail "JOBS=$n ran $(most) targets side by side"
  # Each target's own figure, in the summary at the end.
  for i in "${!names[@]}"; do
    grep -qE "^ +${names[$i]} +10$i\$" "$work/out" || fail "no rate of ${names[$i]} in: $(cat "$work/out")"
  done
  grep -q "load average" "$work/out" || fail "no load average in: $(cat "$work/out")"
  : >"$log"; : >"$work/seen"
  # No JOBS of the caller's (./test exports its own): the build takes one job per processor.
  (unset JOBS; FUZZ_PARALLEL=2 fuzz) || fail "FUZZ_PARALLEL=2 fuzz/run.sh: $(cat "$work/out")"
  [ "$(most)" -le 2 ] || fail "FUZZ_PARALLEL=2 ran $(most) targets side by side"
  [ "$(wc -l <"$work/seen")" = 4 ] || fail "FUZZ_PARALLEL=2 ran $(wc -l <"$work/seen") of 4 targets"
  [ "$(jobs_of "$(build_call)")" = "$(nproc)" ] || fail "fuzz/run.sh builds with: $(build_call)"
  for bad in 0 two; do
    : >"$log"
    FUZZ_PARALLEL=$bad fuzz; rc=$?
    [ "$rc" = 2 ] && grep -q "FUZZ_PARALLEL must be a whole number above 0" "$work/out" ||
      fail "FUZZ_PARALLEL=$bad: rc $rc, $(cat "$work/out")"
    ! grep -q '^cmake' "$log" || fail "FUZZ_PARALLEL=$bad still built: $(cat "$log")"
  done
  ;;
ProgramsStartQuietly)
  # Started by hand where no runtime folder is set (a console, a container): nothing said about it.
  for prog in tavrel/tavrel kormund/kormund; do
    (cd "$work/tmp" && exec env -u XDG_RUNTIME_DIR TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen FTD2XX_DEVICES= \
      "$build/$prog") >"$work/out" 2>&1 &
    pid=$!
    deadline=$((SECONDS + 60))
    until caught_term "$pid" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
    kill -TERM "$pid"
    deadline=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null; wait "$pid"
    ! grep -qE 'XDG_RUNTIME_DIR|QStandardPaths' "$work/out" || fail "$prog said: $(cat "$work/out")"
  done
  ;;
BoardPathIsTheNewBoards)
  # An earlier run's output names a terminal that is gone, or serves another program by now: the
  # path taken is the one the board just started prints.
  source "$src/scripts/boards.sh"
  board_for handover "$build" || fail "no board"
  board=(bash -c 'sleep 0.5; exec "$@"' slow "${board[@]}")  # a loaded machine starts it late
  for stale in /dev/pts/999999 /dev/null; do
    echo "$stale" >"$work/board"
    start_board "$work/board" || fail "the board did not start: $(cat "$work/board")"
    path=$board_path
    [ "$path" != "$stale" ] || { kill "$board_pid"; fail "the path taken is the earlier run's: $path"; }
    [ -c "$path" ] || { kill "$board_pid"; fail "the path taken is no terminal: '$path'"; }
    holder=$(readlink "/proc/$board_pid/fd/"* 2>/dev/null | grep -cx "$path")
    kill -TERM "$board_pid"; wait "$board_pid"
    [ "$holder" -ge 1 ] || fail "the board that just started does not hold $path"
  done
  ;;
BothPassesRunAndTheEndSaysWhatEachFound)
  # Whichever pass fails, both run, the end names each pass's failures, and the run fails.
  for fails in FIRST ES BOTH NONE; do
    : >"$log"
    first=0 es=0
    case $fails in FIRST) first=8 ;; ES) es=8 ;; BOTH) first=8 es=8 ;; esac
    LC_ALL=C.UTF-8 SHIM_FAIL_FIRST=$first SHIM_FAIL_ES=$es test_; rc=$?  # whatever the caller's locale
    [ "$(grep -c '^ctest' "$log")" = 2 ] || fail "$fails failing: ctest ran $(grep -c '^ctest' "$log") times: $(cat "$work/out")"
    summary=$(sed -n '/^$/,$p' "$work/out")
    if [ "$fails" = NONE ]; then
      [ "$rc" = 0 ] || fail "nothing failing: ./test ended with $rc: $(cat "$work/out")"
      [ "$(grep -c 'every test that ran passed' <<<"$summary")" = 2 ] || fail "nothing failing, the end says: $summary"
      [ "$(grep -c '^    skipped: Needs.Root: only root can$' <<<"$summary")" = 2 ] ||
        fail "the end does not give the skipped test's reason: $summary"
      continue
    fi
    [ "$rc" != 0 ] || fail "$fails failing: ./test ended with 0: $(cat "$work/out")"
    grep -q "caller's locale.*: $([ "$first" = 0 ] && echo every || echo FAILED)" <<<"$summary" ||
      fail "$fails failing, the end says of the first pass: $summary"
    grep -q "es_ES.UTF-8: $([ "$es" = 0 ] && echo every || echo FAILED)" <<<"$summary" ||
      fail "$fails failing, the end says of the es_ES pass: $summary"
    [ "$es" = 0 ] || grep -q "^    Failed.Underes_ES.UTF-8$" <<<"$summary" ||
      fail "$fails failing, the end does not name the es_ES pass's failed test: $summary"
  done
  ;;
MissingPackagesAreNamedWithTheirCommand)
  for script in run test_; do
    # Not root: nothing is installed; the packages, the locale and the commands that install them
    # are named, and nothing is built.
    : >"$log"
    SHIM_UID=1000 SHIM_MISSING="xvfb openbox" SHIM_NO_LOCALE=1 $script; rc=$?
    [ "$rc" != 0 ] || fail "${script%_} as a user, packages missing: ended with 0"
    grep -q "These packages are missing: xvfb openbox" "$work/out" || fail "${script%_} said: $(cat "$work/out")"
    grep -q "apt-get update && apt-get install -y xvfb openbox" "$work/out" || fail "${script%_} said: $(cat "$work/out")"
    grep -q "localedef -i es_ES -f UTF-8 es_ES.UTF-8" "$work/out" || fail "${script%_} said: $(cat "$work/out")"
    ! grep -qE '^(apt-get|sudo|su|localedef|cmake|ctest) ' "$log" || fail "${script%_} as a user ran: $(cat "$log")"
    # Root installs them and goes on.
    : >"$log"
    SHIM_UID=0 SHIM_MISSING="xvfb openbox" SHIM_NO_LOCALE=1 SHIM_ROOT_TOOLS=1 $script
    grep -q '^apt-get .*install .*xvfb openbox' "$log" || fail "${script%_} as root: $(cat "$log")"
    grep -q '^localedef -i es_ES -f UTF-8 es_ES.UTF-8' "$log" || fail "${script%_} as root: $(cat "$log")"
    grep -q '^cmake --build' "$log" || fail "${script%_} as root did not build: $(cat "$log")"
  done
  ;;
EndCheckSeesWhatTestsLeft)
  # tests/temp-check around stand-in tests of a build whose tests' temp folders lie under $work/own.
  own=$work/own rt=$work/runtime
  mkdir -p "$own" "$work/caller" && mkdir -m 0700 "$rt"
  check() {
    TMPDIR=$work/caller TESTS_CALLER_TMPDIR=$work/caller XDG_RUNTIME_DIR=$rt \
      "$src/tests/temp-check" "$1" "$work/keep" "$own" >"$work/out" 2>&1
  }
  check before || fail "first look: $(cat "$work/out")"
  check after || fail "nothing left: $(cat "$work/out")"
  # One process that was there before the first look is not the run's.
  env TMPDIR="$own/t.before" sleep 300 & earlier=$!
  check before || fail "first look: $(cat "$work/out")"
  env TMPDIR="$own/t.aaaaaa" sleep 300 & by_temp=$!
  env XDG_RUNTIME_DIR="$rt/$("$src/tests/own-mark" "$own").bbbbbb" sleep 301 & by_runtime=$!
  mkdir "$rt/$("$src/tests/own-mark" "$own").cccccc"
  mkdir "$rt/$("$src/tests/own-mark" "$work/another-build").dddddd"  # another build's
  check after && fail "what was left passed: $(cat "$work/out")"
  for pid in $by_temp $by_runtime; do
    grep -q "^  $pid sleep" "$work/out" || fail "process $pid not named: $(cat "$work/out")"
  done
  ! grep -q "^  $earlier " "$work/out" || fail "the earlier process was named: $(cat "$work/out")"
  grep -q "cccccc" "$work/out" && ! grep -q "dddddd" "$work/out" || fail "runtime folders: $(cat "$work/out")"
  wait "$by_temp" "$by_runtime" 2>/dev/null
  kill -0 "$earlier" || fail "the earlier process was ended"
  kill "$earlier"; wait "$earlier" 2>/dev/null
  [ ! -e "$rt/$("$src/tests/own-mark" "$own").cccccc" ] || fail "the runtime folder left stays"
  ;;
DemoLeavesNothing)
  # The demo on a display (offscreen here) with its simulated board, ended by its program's end:
  # nothing of the demo's stays in the temp folder, and nothing of it runs.
  for d in /sys/bus/usb-serial/drivers/ftdi_sio/*; do
    [ -e "$d" ] && { echo "skipped: an FTDI device is attached, and the demo would talk to it"; exit 77; }
  done
  rmdir "$work/tree/build" && ln -s "$build" "$work/tree/build"
  mkdir -m 0700 "$work/runtime" && mkdir "$work/home"
  (exec env -u FTD2XX_DEVICES -u DISPLAY HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen "$work/tree/scripts/demo.sh" tavrel) >"$work/out" 2>&1 &
  demo=$!
  deadline=$((SECONDS + 60)) prog=
  until [ -n "$prog" ] && caught_term "$prog" || [ "$SECONDS" -ge "$deadline" ]; do
    prog=$(pgrep -P "$demo" -x tavrel); sleep 0.1
  done
  [ -n "$prog" ] || { kill "$demo"; fail "the demo did not start Tavrel: $(cat "$work/out")"; }
  kill -TERM "$prog"
  wait "$demo" || fail "the demo ended with $?: $(cat "$work/out")"
  left=$(find "$work/tmp" -mindepth 1 ! -name 'Zorcabupdate.log*')  # the program's own log stays
  [ -z "$left" ] || fail "the demo left: $left"
  running=$(grep -lsF "XDG_RUNTIME_DIR=$work/runtime" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3)
  [ -z "$running" ] || fail "the demo left running: $(for p in $running; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
  ;;
*) fail "no check $check" ;;
esac
echo "passed: $check"
