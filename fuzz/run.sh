#!/usr/bin/env bash
# Builds every fuzz target with clang under ASan and UBSan, then runs each for SECONDS (default 60)
# or RUNS executions, on a copy of its corpus. Findings land in build-fuzz/findings/<target>/.
# Usage: fuzz/run.sh [seconds] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}; shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$(nproc)" $(for t in "$@"; do echo --target fuzz_$t; done)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do b=$(basename "$f" _fuzz.cpp); targets+=("$b"); done
fi
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for t in "${targets[@]}"; do
  work=build-fuzz/work/$t; mkdir -p "$work" build-fuzz/findings/$t
  cp -n fuzz/corpus/$t/* "$work"/ 2>/dev/null || true
  echo "== $t"
  launcher=(); grep -q FUZZ_NETNS fuzz/${t}_fuzz.cpp && launcher=(tests/netns-run)  # sockets: loopback only
  "${launcher[@]}" build-fuzz/fuzz/fuzz_$t "$work" -max_total_time="$secs" ${RUNS:+-runs=$RUNS} -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/$t/ -timeout=10 -rss_limit_mb=2048 2>&1 | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" || true
done
