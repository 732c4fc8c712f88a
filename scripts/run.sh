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
line=${OSMER_LINE:-sim/lines/demo.json}

"$etshost" register "$build_dir/plugin/com/libVandrel.so"
# The demo project starts empty on every run, so the demo's answers meet the same questions;
# a project of your own (OSMER_PROJECT) is kept.
if [ -z "${OSMER_PROJECT:-}" ]; then rm -f "$project"; fi
if [ ! -f "$project" ]; then
  mkdir -p "$(dirname "$project")"
  "$etshost" new "$project"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: Osmer runs offscreen with the demo script scripts/demo.osm"
  export OSMER_AUTOMATION=${OSMER_AUTOMATION:-scripts/demo.osm}
  export QT_QPA_PLATFORM=offscreen
fi
# Exit 3: the run ended without the tool's Finish, nothing stored (see etshost(1), EXIT STATUS).
"$etshost" run "$project" --line "$line" || echo "etshost run exited $?"
echo "project after the run:"
"$etshost" show "$project" image 2>/dev/null || true
"$etshost" report "$project" || true
