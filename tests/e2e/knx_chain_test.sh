#!/usr/bin/env bash
# The whole chain over real KNX telegrams: a knxd of its own (dummy line, local socket), the
# simulated gateway program on it at 1.1.1, etshost running the plugin with --bus knxd:..., and
# the real Osmer under its automation driver.
#   knx_chain_test.sh ETSHOST MODULE GATEWAY_SIM REPO
set -u
etshost=$1 module=$2 repo=$4
export DALI_GATEWAY_SIM=$3
work=$(mktemp -d /tmp/osmer-knx-XXXXXX)
trap '"$repo/scripts/knx-bus.sh" stop "$work/bus" >/dev/null 2>&1; kill -9 $(jobs -p) 2>/dev/null
      rm -rf "$work"' EXIT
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
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$repo/sim/lines/mixed-10.json") ||
  { echo "FAIL: no local KNX bus"; exit 1; }

# 1. Connect over the bus, KNX LED on (the gateway's programming-mode byte 0x9F), O.K.
cat >"$work/led.osm" <<'SCRIPT'
wait 1200
click DALI_Plug
waitlog Conected 20000
click On_KNX
dump ShapeProgMode
click Button35
SCRIPT
OSMER_AUTOMATION=$work/led.osm timeout 90 "$etshost" run "$work/project.db" --bus "$bus" \
  --trace >"$work/led.out" 2>"$work/led.err"
rc=$?
[ $rc -eq 0 ] || fail "etshost run exited $rc"
expect_line "$work/led.out" "LOG Conecting..."
expect_line "$work/led.out" "LOG Conected"
expect_line "$work/led.out" "DUMP ShapeProgMode visible=1 enabled=1 caption= text=lime"
expect_line "$work/led.out" "RunUi returned S_OK"
expect_line "$work/led.out" "knxd link local:$work/bus/knx: device 1.1.1"
expect_line "$work/led.err" "knx sent local -> 1.1.1: T_Connect [80]"
expect_line "$work/led.err" "knx received 1.1.1 -> local: T_Ack seq 0 [C2]"
expect_line "$work/led.err" "knx connected to 1.1.1, mask version 0x0705"
expect_line "$work/led.err" "A_Memory_Write count 1 address 0x0060 data 9F [46 81 00 60 9F]"
expect_line "$work/led.err" "knx sent local -> 1.1.1: T_Disconnect [81]"
"$repo/scripts/knx-bus.sh" stop "$work/bus"
expect_line "$work/bus/gateway.log" "A_Memory_Write count 1 address 0x0060 data 9F"
expect_line "$work/bus/gateway.log" "programming-mode byte 0x9F"

# 2. No knxd at the url: the open fails and the tool says so.
cat >"$work/none.osm" <<'SCRIPT'
wait 1200
click DALI_Plug
waitlog Connect error 20000
click Button35
SCRIPT
OSMER_AUTOMATION=$work/none.osm timeout 90 "$etshost" run "$work/project.db" \
  --bus "knxd:local:$work/no-knxd" --trace >"$work/none.out" 2>"$work/none.err"
rc=$?
[ $rc -eq 0 ] || fail "etshost run without knxd exited $rc"
expect_line "$work/none.out" "LOG Fail"
expect_line "$work/none.out" "LOG Connect error"
expect_line "$work/none.err" "knx knxd at local:$work/no-knxd"

# 3. Detect over the bus: every short address is asked for its device type through knxd, the ten
# gear of the line answer and join the project (one question each), O.K. stores them.
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$repo/sim/lines/mixed-10.json") ||
  { echo "FAIL: no local KNX bus for the detection"; exit 1; }
{
  printf 'wait 1200\nclick DALI_Plug\nwaitlog Conected 20000\nanswer OK\n'
  for _ in $(seq 10); do echo "answer Yes"; done
  printf 'click Detect\nwaitlog Detection process is complete 180000\ntree\nclick Button35\n'
} >"$work/detect.osm"
OSMER_AUTOMATION=$work/detect.osm timeout 240 "$etshost" run "$work/project.db" --bus "$bus" \
  --trace >"$work/detect.out" 2>"$work/detect.err"
rc=$?
[ $rc -eq 0 ] || fail "etshost run with Detect exited $rc"
"$repo/scripts/knx-bus.sh" stop "$work/bus"
expect_line "$work/detect.out" "LOG Detection process is complete"
expect_line "$work/detect.out" "TREE DALI Lights/9 "
expect_line "$work/detect.out" "RunUi returned S_OK"
expect_line "$work/detect.err" "A_Memory_Read count 8 address 0xF123"
"$etshost" show "$work/project.db" image >"$work/detect.image" 2>&1
expect_line "$work/detect.image" "slot 9 address=9 kind=device"

if [ $failures -ne 0 ]; then
  for f in led.out led.err none.out none.err detect.out detect.err bus/gateway.log bus/knxd.log; do
    echo "--- $f"; cat "$work/$f"
  done
  exit 1
fi
echo "knx chain: all checks passed"
