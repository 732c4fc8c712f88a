#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`: clang-14, AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) into build-fuzz/ and runs them.
#   scripts/fuzz.sh                       every target for OSMER_FUZZ_SECONDS (20) seconds, as CI does
#   scripts/fuzz.sh TARGET SECONDS [JOBS]  one target for a long run, its corpus kept in
#                                          build-fuzz/runs/TARGET (JOBS: 1 or 2, default 1)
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
target=$1 total=$2 jobs=${3:-1}
run=build-fuzz/runs/$target
mkdir -p "$run/corpus"
cp -rn "fuzz/corpus/$target/." "$run/corpus/"
cd "$run"
exec nice -n 10 "../../fuzz/$target" -jobs="$jobs" -workers="$jobs" -max_total_time="$total" \
  -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 corpus
