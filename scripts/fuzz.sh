#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`: clang-14, AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) into build-fuzz/ and runs them.
#   scripts/fuzz.sh                       every target for OSMER_FUZZ_SECONDS (20) seconds, as CI does
#   scripts/fuzz.sh TARGET SECONDS [WORKERS]
#                                          one target for a long run on WORKERS processes side by
#                                          side (default 1; each takes a core), its corpus kept in
#                                          build-fuzz/runs/TARGET, each worker's output in
#                                          fuzz-N.log there; at the end the totals over the workers
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${OSMER_FUZZ_SECONDS:-20}
cmake --preset fuzz -DOSMER_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets
if [ $# -eq 0 ]; then
  # Two targets at a time: each is one process.
  ctest --test-dir build-fuzz --output-on-failure -j 2 -R '^fuzz_smoke_'
  exit
fi
target=$1 total=$2 workers=${3:-1}
case $workers in
  '' | *[!0-9]* | 0) echo "fuzz.sh: WORKERS must be a number of 1 or more, not '$workers'" >&2; exit 2 ;;
esac
run=build-fuzz/runs/$target
mkdir -p "$run/corpus"
cp -rn "fuzz/corpus/$target/." "$run/corpus/"
cd "$run"
rm -f fuzz-*.log
status=0
nice -n 10 "../../fuzz/$target" -jobs="$workers" -workers="$workers" -max_total_time="$total" \
  -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 corpus || status=$?
# The totals over the workers: the inputs libFuzzer ran and, for the channel server, the messages
# that reached the server (each worker prints its own count when it ends).
awk '$1 == "stat::number_of_executed_units:" { inputs += $2 }
     $1 == "channel" && $2 == "server:" { messages += $3; polls += $5; answers += $8; counted++ }
     END {
       printf "fuzz.sh: %s, %d workers: %.0f inputs\n", target, workers, inputs
       if (counted) printf "fuzz.sh: %.0f channel messages, %.0f idle polls, %.0f answers\n", messages, polls, answers
     }' target="$target" workers="$workers" fuzz-*.log
if ls crash-* leak-* timeout-* oom-* >/dev/null 2>&1; then
  echo "fuzz.sh: findings kept in $PWD:" >&2
  ls crash-* leak-* timeout-* oom-* 2>/dev/null >&2
  status=1
fi
exit "$status"
