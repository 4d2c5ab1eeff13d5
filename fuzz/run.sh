#!/usr/bin/env bash
# Builds every fuzz target with clang under ASan and UBSan, then runs each for SECONDS (default 60)
# or RUNS executions, whichever comes first, on a copy of its corpus. JOBS targets run side by side
# (default 1). With UNTIL (seconds since the epoch) no target runs past that moment: one that waited
# for a free job gets the time left. Findings land in build-fuzz/findings/<target>/, the whole output
# in build-fuzz/logs/.
# Usage: [RUNS=n] [JOBS=n] [UNTIL=epoch] fuzz/run.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}; shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" $(for t in "${targets[@]}"; do echo --target fuzz_$t; done)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp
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
jobs=${JOBS:-1}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
done
wait
[ ! -s build-fuzz/logs/failed ]
