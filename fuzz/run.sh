#!/usr/bin/env bash
# Builds every fuzz target with clang under ASan and UBSan, then runs each for SECONDS (default 60)
# or RUNS executions, whichever comes first, on a copy of its corpus. JOBS caps the build's compile
# jobs, as for ./run (default one per processor); FUZZ_PARALLEL targets run side by side (default 1).
# With UNTIL (seconds since the epoch) no target runs past that moment: one that waited for a free
# slot gets the time left. Findings land in build-fuzz/findings/<target>/, the whole output in
# build-fuzz/logs/; the end prints each target's executions a second, with the load average.
# Usage: [RUNS=n] [JOBS=n] [FUZZ_PARALLEL=n] [UNTIL=epoch] fuzz/run.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
parallel=${FUZZ_PARALLEL:-1}
if ! [[ $parallel =~ ^[1-9][0-9]*$ ]]; then
  echo "FUZZ_PARALLEL must be a whole number above 0 (it was '$parallel')." >&2
  exit 2
fi
secs=${1:-60}; shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$JOBS" $(for t in "${targets[@]}"; do echo --target fuzz_$t; done)
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p build-fuzz/logs

run_one() {
  local t=$1 work=build-fuzz/work/$1 log=build-fuzz/logs/$1.log secs=$secs
  if [ -n "${UNTIL:-}" ]; then
    local left=$((UNTIL - $(date +%s)))
    if [ "$left" -lt "$secs" ]; then secs=$left; fi
    if [ "$secs" -le 0 ]; then echo "== $t: not run, no time left"; return; fi
  fi
  mkdir -p "$work" build-fuzz/findings/$t
  cp -n fuzz/corpus/$t/* "$work"/ 2>/dev/null || true
  local launcher=()
  grep -q FUZZ_NETNS fuzz/${t}_fuzz.cpp && launcher=(tests/netns-run)  # sockets: loopback only
  # A target whose exchanges are slow by design says "FUZZ_OPTIONS: ..." (a longer -timeout, say).
  local own
  own=$(sed -n 's|^// FUZZ_OPTIONS: *||p' fuzz/${t}_fuzz.cpp | head -1)
  local rc=0
  "${launcher[@]}" build-fuzz/fuzz/fuzz_$t "$work" -max_total_time="$secs" ${RUNS:+-runs=$RUNS} \
    -print_final_stats=1 -artifact_prefix=build-fuzz/findings/$t/ -timeout=10 -rss_limit_mb=2048 $own \
    >"$log" 2>&1 || rc=$?
  local execs time
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(grep -aoE '^#[0-9]+.*' "$log" | tail -1 | grep -oE 'exec/s: [0-9]+' || true)
  # slow-unit files are the fuzzer's notes on slow inputs, not findings
  local found
  found=$(ls build-fuzz/findings/$t | grep -vc '^slow-unit-' || true)
  echo "== $t: rc=$rc executions=${execs:-?} ${time} findings=$found"
  grep -aE "^(==[0-9]+==ERROR|SUMMARY)" "$log" | head -5 || true
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then echo "$t" >> build-fuzz/logs/failed; fi
}

# The exit status is 1 when any target stopped on a finding.
rm -f build-fuzz/logs/failed
for t in "${targets[@]}"; do rm -f "build-fuzz/logs/$t.log"; done  # a target not run shows no old figure
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$t" &
done
wait
echo "== executions a second, $parallel side by side (load average $load_start at the start, $(load) at the end):"
for t in "${targets[@]}"; do
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "build-fuzz/logs/$t.log" 2>/dev/null | tail -1)
  printf '   %-22s %s\n' "$t" "${rate:-?}"
done
[ ! -s build-fuzz/logs/failed ]
