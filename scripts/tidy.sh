#!/usr/bin/env bash
# clang-tidy 14 with the checks of .clang-tidy over every source of the tree that a configured
# build compiles: the programs and libraries (common, platform, sim, tool, plugin, host), the Qt
# window's sources among them (the window's event filter, the automation driver), and the tests
# (tests/.clang-tidy: the same checks but one), from the compile commands of the build. Only the
# moc output is left out: it is the toolkit's, not ours.
#   scripts/tidy.sh [FILE...]     all of them when no file is given (BUILD_DIR, default build)
#   scripts/tidy.sh --programs    the programs and libraries only, the Qt window's sources among
#                                 them: what the test command runs, to keep it short on two cores
# A finding fails the run. OSMER_JOBS limits the parallel jobs. On two cores (taskset -c 0,1,
# OSMER_JOBS=2) the 87 sources of the programs took 86 s, the 91 of the tests 229 s
# more.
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

folders='common|platform|sim|tool|plugin|host|tests'
if [ "${1:-}" = --programs ]; then
  folders='common|platform|sim|tool|plugin|host'
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  # One entry per source of the tree; the moc output lies in the build folder.
  mapfile -t files < <(awk -v top="$(pwd)/" -v folders="^($folders)/" '
    /"file":/ {
      f = $0; sub(/.*"file": *"/, "", f); sub(/".*/, "", f)
      rel = substr(f, 1, length(top)) == top ? substr(f, length(top) + 1) : ""
      if (rel ~ folders && rel !~ /_autogen\//) print rel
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
