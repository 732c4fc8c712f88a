#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a scratch copy of its seed corpus (the seeds in the
# repository stay as they are), at most two jobs. A finding leaves its input in the scratch
# folder, whose path is printed, and fails the run.
set -euo pipefail
target=$(realpath "$1") seeds=$(realpath "$2") seconds=${3:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/osmer-fuzz-XXXXXX")
mkdir -p "$work/corpus"
cp -r "$seeds/." "$work/corpus/"
cd "$work"
echo "fuzzing $(basename "$target") for ${seconds}s in $work"
if "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    corpus; then
  rm -rf "$work"
else
  echo "finding kept in $work" >&2
  exit 1
fi
