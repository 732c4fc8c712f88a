#!/usr/bin/env bash
# Takes the pictures of the device operation panels under Xvfb, with the three real programs on
# the example line sim/lines/mixed-10.json: docs/test-installation.png (the "DALI Lights" panel
# with "Test Installation"), docs/dimmer.png (the device parameter panel of device 5) and
# docs/emergencia.png (the emergency panel of unit 4). The automation driver opens each panel and
# dumps the window; the window is grabbed with ImageMagick's import at each dump.
# Usage: scripts/panel-screenshots.sh [BUILD_DIR]   (needs xvfb, xauth, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${BUILD_DIR:-build}}

if [[ "${OSMER_SHOT_INNER:-}" != 1 ]]; then
  cmake --build "$build_dir" --target etshost Vandrel Osmer >/dev/null
  OSMER_SHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1024x800x24" "$0" "$build_dir"
fi

work=$(mktemp -d /tmp/osmer-panels-XXXXXX)
host_pid=
cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export COM_REGISTRY=$work/registry OSMER_PIPE=$work/run/piping XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$work/run"
etshost=$build_dir/host/etshost
"$etshost" register "$build_dir/plugin/com/libVandrel.so" >/dev/null
"$etshost" new "$work/project.db" >/dev/null

# Each "dump TForm1" marks a picture; the driver then holds the window still while it is grabbed.
cat >"$work/script.osm" <<'SCRIPT'
waitload
click DALI_Plug
waitlog Conected 10000
SCRIPT
# The project is new: devices 0..5 are added by hand as the line has them (4 is an emergency unit).
for a in 0 1 2 3 4 5; do
  type=0
  [[ $a == 4 ]] && type=1
  printf 'click AddNode\nset ComboBoxType %s\nclick NodeSel_OK\n' "$type" >>"$work/script.osm"
done
cat >>"$work/script.osm" <<'SCRIPT'
select DALI Lights
set TrackBar2 127
wait 500
dump TForm1
wait 3000
dblclick DALI Lights/5
waitlog Recalling parameters 5000
set StringGrid1 6
wait 2500
dump TForm1
wait 3000
click Cerrar
dblclick DALI Lights/4
wait 2500
click BotonEmergencia
waitlog Emergency node 4 5000
wait 4000
dump TForm1
wait 3000
click Button25
click Cerrar
answer Yes
click Button36
SCRIPT

OSMER_AUTOMATION=$work/script.osm "$etshost" run "$work/project.db" \
  --line sim/lines/mixed-10.json >"$work/run.out" 2>&1 &
host_pid=$!

shots=(docs/test-installation.png docs/dimmer.png docs/emergencia.png)
for i in 0 1 2; do
  want=$((i + 1))
  for _ in $(seq 600); do
    [[ $(grep -c '^DUMP TForm1' "$work/run.out" 2>/dev/null || true) -ge $want ]] && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ $(grep -c '^DUMP TForm1' "$work/run.out" || true) -lt $want ]]; then
    cat "$work/run.out" >&2
    exit 1
  fi
  window=$(xwininfo -root -tree | awk '/"Orvel/ && / 648x736/ {print $1; exit}')
  [[ -n "$window" ]] || { xwininfo -root -tree >&2; exit 1; }
  import -window "$window" "${shots[$i]}"
  echo "wrote ${shots[$i]}"
done
wait "$host_pid" || true
host_pid=
grep -E '^(LOG|BOX|ERROR)' "$work/run.out" || true
