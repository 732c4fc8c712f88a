#!/usr/bin/env bash
# Takes the window pictures of docs/ from the X server end-to-end test: the real Osmer under Xvfb
# and openbox, clicked with the mouse through a commissioning session on the demo line
# (tests/e2e/xserver_test.sh). The test keeps a picture of the whole screen at every step in
# BUILD_DIR/xserver-shots and the window alone at five of them in BUILD_DIR/xserver-shots/docs;
# those five are copied here: osmer.png (a device selected), dimmer.png (its parameters),
# emergencia.png (the emergency unit after a function test), groups.png (the group matrix after a
# click) and test-installation.png (the "DALI Lights" panel, the dimming slider dragged to the
# middle).
# Usage: scripts/docs-pictures.sh [BUILD_DIR]   (needs xvfb, openbox, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${BUILD_DIR:-build}}
cmake --build "$build_dir" --target etshost Vandrel Osmer osmer_control_map wm_ping >/dev/null
ctest --test-dir "$build_dir" -R '^xserver_e2e$' --output-on-failure
for name in osmer dimmer emergencia groups test-installation; do
  cp "$build_dir/xserver-shots/docs/$name.png" "docs/$name.png"
  echo "wrote docs/$name.png"
done
