#!/usr/bin/env bash
# The three real programs together: etshost loads the registered plugin module, which serves the
# channel and starts the real Osmer from the baggage folder; Osmer runs a driver script against
# the simulated gateway.
#   three_programs_test.sh ETSHOST MODULE LINES_DIR
set -u
etshost=$1 module=$2 lines=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
e2e_start three
register_module
create_project

# 1. Connect, KNX LED on, O.K.: the tool switches the LED off again before Finish ends the
# plugin's dialog, and etshost exits 0.
{
  connect_steps
  cat <<'SCRIPT'
click On_KNX
dump ShapeProgMode
click Button35
SCRIPT
} >"$work/led.osm"
run_host 60 "$work/led.osm" "$work/led.out" "$work/led.err" --line "$lines/mixed-10.json"
expect_text "$work/led.out" "LOG Conecting..."
expect_text "$work/led.out" "LOG Conected"
expect_text "$work/led.out" "DUMP ShapeProgMode visible=1 enabled=1 caption= text=lime"
expect_text "$work/led.out" "RunUi returned S_OK"
expect_text "$work/led.out" "programming-mode byte 0x1E"

# 2. Osmer killed mid-run: etshost returns within 2 s and the project file is unchanged.
{
  connect_steps
  cat <<'SCRIPT'
click AddNode
click NodeSel_OK
wait 60000
SCRIPT
} >"$work/idle.osm"
before=$(sha256sum <"$work/project.db")
OSMER_AUTOMATION=$work/idle.osm "$etshost" run "$work/project.db" \
  --line "$lines/mixed-10.json" >"$work/kill.out" 2>"$work/kill.err" &
host=$!
waitfor 20000 has_line "$work/kill.out" "LOG Conected"
tool=$(pgrep -P "$host" | head -n 1)
if [ -z "$tool" ]; then
  fail "no Osmer process under etshost"
else
  kill -9 "$tool"
  killed=$(now_ms)
  waitfor 5000 gone "$host"
  elapsed=$(($(now_ms) - killed))
  if kill -0 "$host" 2>/dev/null; then
    fail "etshost still running ${elapsed} ms after Osmer was killed"
    kill -9 "$host"
  else
    wait "$host"
    echo "etshost returned $? ${elapsed} ms after Osmer was killed"
    [ "$elapsed" -le 2000 ] || fail "etshost took ${elapsed} ms (more than 2 s)"
  fi
  expect_text "$work/kill.out" "RunUi returned S_FALSE"
fi
after=$(sha256sum <"$work/project.db")
[ "$before" = "$after" ] || fail "the project file changed"

e2e_finish "three programs" "$work/led.out" "$work/led.err" "$work/kill.out" "$work/kill.err"
