#!/usr/bin/env bash
# Takes docs/report.png: the HTML commissioning report of a small site, rendered by headless
# Chromium. The three programs build the site first: etshost runs the plugin, Osmer's automation
# driver adds two ballasts and an emergency unit, puts the ballasts into group 0 with scene levels
# and parameters and the unit into group 1, and saves with O.K.; `etshost report` writes the HTML.
# Usage: scripts/report_screenshot.sh [BUILD_DIR [OUTPUT.png]]   (needs chromium)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${BUILD_DIR:-build}}
output=${2:-docs/report.png}
cmake --build "$build_dir" --target etshost Vandrel Osmer osmer_baggage >/dev/null

work=$(mktemp -d /tmp/osmer-report-shot-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
export COM_REGISTRY=$work/registry OSMER_PIPE=$work/run/piping QT_QPA_PLATFORM=offscreen
unset COMMONPROGRAMFILES DISPLAY WAYLAND_DISPLAY
etshost=$build_dir/host/etshost

# Scenes a device is not part of hold 255 (MASK), as a read from the gear gives them.
masks() { for e in $(seq "$1" 18); do echo "set Edit$e 255"; done; }
cat >"$work/site.osm" <<SCRIPT
waitload
click DALI_Plug
waitlog Conected 10000
click AddNode
set ComboBoxNodeSelection 0
set ComboBoxType 0
click NodeSel_OK
click AddNode
set ComboBoxNodeSelection 0
set ComboBoxType 0
click NodeSel_OK
click AddNode
set ComboBoxNodeSelection 0
set ComboBoxType 1
click NodeSel_OK
select DALI Lights/0
check CheckBox2 1
set Edit3 254
set Edit4 128
$(masks 5)
set ComboPar1 80
set ComboPar3 2
set ComboPar5 3
select DALI Lights/1
check CheckBox2 1
set Edit3 200
set Edit4 64
$(masks 5)
set ComboPar2 1
select DALI Lights/2
check CheckBox3 1
$(masks 3)
tree
click Button35
SCRIPT
"$etshost" register "$build_dir/plugin/com/libVandrel.so" >/dev/null
"$etshost" new "$work/hall-b.osmer" --address 1.1.20 >/dev/null
OSMER_AUTOMATION=$work/site.osm "$etshost" run "$work/hall-b.osmer" >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; exit 1; }
(cd "$work" && "$OLDPWD/$etshost" report hall-b.osmer -o report.html) >/dev/null
"$etshost" report "$work/hall-b.osmer"

chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=794,520 \
  --screenshot="$PWD/$output" "file://$work/report.html" >/dev/null 2>&1
echo "wrote $output"
