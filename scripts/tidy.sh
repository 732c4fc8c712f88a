#!/usr/bin/env bash
# clang-tidy 14 with the checks of .clang-tidy over the sources of the programs and libraries
# (common, platform, sim, tool, plugin, host), from the compile commands of a configured build.
# The Qt window's sources (those compiled against Qt, and the moc output) and the tests are left
# out: Qt's headers would triple the time, and what the window does is the core's.
#   scripts/tidy.sh [FILE...]   (all of them when none is given; BUILD_DIR, default build)
# A finding fails the run. OSMER_JOBS limits the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
jobs=${OSMER_JOBS:-$(nproc)}
tidy=clang-tidy-14
commands=$build/compile_commands.json
if [ ! -f "$commands" ]; then
  echo "tidy: no $commands; configure first (cmake --preset ci)" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  # One entry per source: "command" comes before "file"; a command with Qt's include folder is a
  # window source.
  mapfile -t files < <(awk -v top="$(pwd)/" '
    /"command":/ { qt = ($0 ~ /qt6/) }
    /"file":/ {
      f = $0; sub(/.*"file": *"/, "", f); sub(/".*/, "", f)
      rel = substr(f, 1, length(top)) == top ? substr(f, length(top) + 1) : ""
      if (!qt && rel ~ /^(common|platform|sim|tool|plugin|host)\//) print rel
    }' "$commands" | sort -u)
fi

echo "tidy: $tidy on ${#files[@]} sources, $jobs at a time"
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 1 "$tidy" -p "$build" --quiet 2>/dev/null ||
  status=$?
if [ $status -ne 0 ]; then
  echo "tidy: clang-tidy found the problems above (.clang-tidy has the checks). Run it locally" \
    "after configuring (cmake --preset ci): bash scripts/tidy.sh, or for one file:" \
    "clang-tidy-14 -p build FILE" >&2
  exit 1
fi
echo "tidy: no findings"
