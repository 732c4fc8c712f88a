#!/usr/bin/env bash
# Set up, build and run the main job: etshost opens the gateway's plugin on a demo project, the
# plugin starts Osmer, and Osmer talks to the simulated gateway of an example line. With a display
# the window opens for you; without one Osmer runs offscreen with a demo script
# (scripts/demo.osm) and prints what it did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build_dir=${BUILD_DIR:-build}
etshost=$build_dir/host/etshost
project=${OSMER_PROJECT:-$build_dir/demo/project.db}
line=${OSMER_LINE:-sim/lines/mixed-10.json}

"$etshost" register "$build_dir/plugin/com/libVandrel.so"
if [ ! -f "$project" ]; then
  mkdir -p "$(dirname "$project")"
  "$etshost" new "$project"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: Osmer runs offscreen with the demo script scripts/demo.osm"
  export OSMER_AUTOMATION=${OSMER_AUTOMATION:-scripts/demo.osm}
  export QT_QPA_PLATFORM=offscreen
fi
"$etshost" run "$project" --line "$line"
echo "project after the run:"
"$etshost" report "$project" || true
