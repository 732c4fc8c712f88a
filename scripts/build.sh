#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
preset_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ -n "${CI:-}" ]; then preset_args+=(-DOSMER_WERROR=ON); fi
cmake -S . -B "$build_dir" "${preset_args[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
