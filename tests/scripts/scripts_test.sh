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
echo "$tool \$* | XDG_RUNTIME_DIR=\${XDG_RUNTIME_DIR-unset}" >>"$log"
case " \$* " in *" --build "*) exit \${SHIM_BUILD_RC:-0} ;; esac
exit 0
SHIM
done
# Every package counts as installed and the comma locale as there: nothing is installed.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho es_ES.utf8\n' >"$work/bin/locale"
for tool in apt-get sudo localedef; do printf '#!/bin/sh\necho "%s must not run" >&2; exit 99\n' "$tool" >"$work/bin/$tool"; done
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH" TMPDIR="$work/tmp"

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
  caught_term() {  # the program takes SIGTERM once its application object is made
    local mask
    mask=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
  }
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
*) fail "no check $check" ;;
esac
echo "passed: $check"
