#!/usr/bin/env bash
# Set up, build and run the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build_dir=${BUILD_DIR:-build}
# Until the host program is part of the tree, the main job is the two-process frame round trip:
# a plugin-side server polling the channel and a tool-side client sending one DaliFrame.
exec "$build_dir/tests/e2e/pipe_roundtrip"
