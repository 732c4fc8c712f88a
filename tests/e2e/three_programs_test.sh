#!/usr/bin/env bash
# The three real programs together: etshost loads the registered plugin module, which serves the
# channel and starts the real Osmer from the baggage folder; Osmer runs a driver script against
# the simulated gateway.
#   three_programs_test.sh ETSHOST MODULE LINES_DIR
set -u
etshost=$1 module=$2 lines=$3
work=$(mktemp -d /tmp/osmer-three-XXXXXX)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export COM_REGISTRY=$work/registry OSMER_PIPE=$work/run/piping QT_QPA_PLATFORM=offscreen
unset COMMONPROGRAMFILES DISPLAY WAYLAND_DISPLAY
mkdir -m 700 "$work/run"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_line() {  # FILE TEXT
  grep -qF -- "$2" "$1" || fail "missing '$2' in $(basename "$1")"
}

"$etshost" register "$module" >/dev/null || { echo "FAIL: register"; exit 1; }
"$etshost" new "$work/project.db" >/dev/null || { echo "FAIL: new"; exit 1; }

# 1. Connect, KNX LED on, O.K.: Finish ends the plugin's dialog and etshost exits 0.
cat >"$work/led.osm" <<'SCRIPT'
wait 1200
click DALI_Plug
waitlog Conected 10000
click On_KNX
dump ShapeProgMode
click Button35
SCRIPT
OSMER_AUTOMATION=$work/led.osm timeout 60 "$etshost" run "$work/project.db" \
  --line "$lines/mixed-10.json" >"$work/led.out" 2>"$work/led.err"
rc=$?
[ $rc -eq 0 ] || fail "etshost run exited $rc"
expect_line "$work/led.out" "LOG Conecting..."
expect_line "$work/led.out" "LOG Conected"
expect_line "$work/led.out" "DUMP ShapeProgMode visible=1 enabled=1 caption= text=lime"
expect_line "$work/led.out" "RunUi returned S_OK"
expect_line "$work/led.out" "programming-mode byte 0x9F"

# 2. Osmer killed mid-run: etshost returns within 2 s and the project file is unchanged.
cat >"$work/idle.osm" <<'SCRIPT'
wait 1200
click DALI_Plug
waitlog Conected 10000
click AddNode
click NodeSel_OK
wait 60000
SCRIPT
before=$(sha256sum <"$work/project.db")
OSMER_AUTOMATION=$work/idle.osm "$etshost" run "$work/project.db" \
  --line "$lines/mixed-10.json" >"$work/kill.out" 2>"$work/kill.err" &
host=$!
for _ in $(seq 1 200); do
  grep -qF "LOG Conected" "$work/kill.out" && break
  sleep 0.1
done
tool=$(pgrep -P "$host" | head -n 1)
if [ -z "$tool" ]; then
  fail "no Osmer process under etshost"
else
  kill -9 "$tool"
  killed=$(date +%s%N)
  while kill -0 "$host" 2>/dev/null; do
    [ $(( ($(date +%s%N) - killed) / 1000000 )) -gt 5000 ] && break
    sleep 0.02
  done
  elapsed=$(( ($(date +%s%N) - killed) / 1000000 ))
  if kill -0 "$host" 2>/dev/null; then
    fail "etshost still running ${elapsed} ms after Osmer was killed"
    kill -9 "$host"
  else
    wait "$host"
    echo "etshost returned $? ${elapsed} ms after Osmer was killed"
    [ "$elapsed" -le 2000 ] || fail "etshost took ${elapsed} ms (more than 2 s)"
  fi
  expect_line "$work/kill.out" "RunUi returned S_FALSE"
fi
after=$(sha256sum <"$work/project.db")
[ "$before" = "$after" ] || fail "the project file changed"

if [ $failures -ne 0 ]; then
  echo "--- led.out"; cat "$work/led.out"; echo "--- led.err"; cat "$work/led.err"
  echo "--- kill.out"; cat "$work/kill.out"; echo "--- kill.err"; cat "$work/kill.err"
  exit 1
fi
echo "three programs: all checks passed"
