#!/usr/bin/env bash
# Takes docs/osmer.png: the Osmer window under Xvfb, online with a device selected. A stand-in
# plugin (tests/ui osmer_fake_plugin: the real channel server, every connection accepted, a small
# installation in its blocks) serves the channel; the automation driver connects and selects the
# first device; the window is grabbed with ImageMagick's import once the driver has dumped it.
# Usage: scripts/screenshot.sh [BUILD_DIR [OUTPUT.png [SCRIPT]]]   (needs xvfb, xauth, imagemagick)
# SCRIPT: a driver script of your own that brings the window where you want it, dumps TForm1
# when it is ready to be grabbed and then holds still (wait) until it closes.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-${BUILD_DIR:-build}}
output=${2:-docs/osmer.png}
script=${3:-}

if [[ "${OSMER_SHOT_INNER:-}" != 1 ]]; then
  cmake --build "$build_dir" --target Osmer osmer_fake_plugin >/dev/null
  OSMER_SHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1024x800x24" "$0" "$build_dir" "$output" \
    "${script:+$(realpath "$script")}"
fi

work=$(mktemp -d /tmp/osmer-shot-XXXXXX)
plugin_pid=
osmer_pid=
cleanup() {
  [[ -n "$osmer_pid" ]] && kill "$osmer_pid" 2>/dev/null || true
  [[ -n "$plugin_pid" ]] && kill "$plugin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export OSMER_PIPE="$work/piping"

"$build_dir/tests/ui/osmer_fake_plugin" >"$work/plugin.out" 2>&1 &
plugin_pid=$!
for _ in $(seq 50); do grep -q '^serving' "$work/plugin.out" 2>/dev/null && break; sleep 0.1; done

# The driver holds the window still (wait) while it is grabbed, then closes it.
if [[ -n "$script" ]]; then
  cp "$script" "$work/script.txt"
else
  cat >"$work/script.txt" <<'SCRIPT'
waitload
click DALI_Plug
waitlog Conected 5000
select DALI Lights/0
wait 500
dump TForm1
wait 4000
close
SCRIPT
fi
OSMER_AUTOMATION="$work/script.txt" "$build_dir/tool/ui/Osmer" >"$work/osmer.out" 2>&1 &
osmer_pid=$!
for _ in $(seq 150); do grep -q '^DUMP TForm1' "$work/osmer.out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q '^DUMP TForm1' "$work/osmer.out"; then
  cat "$work/osmer.out" >&2
  exit 1
fi
window=$(xwininfo -root -tree | awk '/"Orvel/ && / 648x736/ {print $1; exit}')
if [[ -z "$window" ]]; then
  xwininfo -root -tree >&2
  exit 1
fi
import -window "$window" "$output"
wait "$osmer_pid" || true
osmer_pid=
cat "$work/osmer.out"
echo "wrote $output"
