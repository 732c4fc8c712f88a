#!/usr/bin/env bash
# Set up, check the formatting, build and run every test, run clang-tidy over the sources, then
# build and run the tests again under AddressSanitizer and UndefinedBehaviorSanitizer (preset
# `sanitize`, build-sanitize/), then the fuzz targets. OSMER_SKIP_TIDY=1, OSMER_SKIP_SANITIZE=1
# and OSMER_SKIP_FUZZ=1 skip those steps; OSMER_JOBS limits the parallel jobs.
#
# Measured with CI=true on two cores (taskset -c 0,1) from a clean clone without a compiler cache:
# about 25 minutes in all; the tests take 369 s in the ci build and 403 s under the sanitizers,
# clang-tidy over the programs 86 s, the fuzz step 2 minutes, the rest is compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/format.sh --check

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
jobs=${OSMER_JOBS:-$(nproc)}
# The end-to-end tests spend most of their time waiting for the simulated gateway's 160 ms
# answers, so on a small machine at least four tests run side by side.
test_jobs=${OSMER_JOBS:-$((jobs < 4 ? 4 : jobs))}

if [ -n "${CI:-}" ]; then preset=ci; else preset=default; fi
scripts/build.sh "$preset"
build_dir=${BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure -j "$test_jobs" --timeout 300

# clang-tidy with the checks of .clang-tidy over the programs' and libraries' sources, the Qt
# window's among them (scripts/tidy.sh --programs, on the compile commands of the build above).
# The tests' sources take twice as long again on two cores: `scripts/tidy.sh` with no argument
# checks them too, before a change lands. OSMER_SKIP_TIDY=1 skips it.
if [ -z "${OSMER_SKIP_TIDY:-}" ]; then
  echo "test: clang-tidy over the programs' sources (scripts/tidy.sh --programs)"
  BUILD_DIR=$build_dir scripts/tidy.sh --programs
fi

if [ -z "${OSMER_SKIP_SANITIZE:-}" ]; then
  echo "test: the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer"
  BUILD_DIR= scripts/build.sh sanitize
  ctest --preset sanitize -j "$test_jobs" --timeout 600
fi

# The fuzz targets, each for a bounded time (OSMER_FUZZ_SECONDS, 20 by default).
if [ -z "${OSMER_SKIP_FUZZ:-}" ]; then
  echo "test: the fuzz targets, ${OSMER_FUZZ_SECONDS:-20} s each"
  scripts/fuzz.sh
fi
