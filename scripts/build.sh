#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json: `ci` when CI is set, else `default`, or
# the preset given as the first argument. BUILD_DIR overrides the preset's build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-}
if [ -z "$preset" ]; then
  if [ -n "${CI:-}" ]; then preset=ci; else preset=default; fi
fi
dir_args=()
if [ -n "${BUILD_DIR:-}" ]; then dir_args=(-B "$BUILD_DIR"); fi
jobs=${OSMER_JOBS:-$(nproc)}
cmake --preset "$preset" "${dir_args[@]}" >/dev/null
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --build "$BUILD_DIR" -j "$jobs"
else
  cmake --build --preset "$preset" -j "$jobs"
fi
