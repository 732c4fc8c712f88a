#!/usr/bin/env bash
# The whole chain over real KNX telegrams: a knxd of its own (dummy line, local socket), the
# simulated gateway program on it at 1.1.1, etshost running the plugin with --bus knxd:..., and
# the real Osmer under its automation driver.
#   knx_chain_test.sh ETSHOST MODULE GATEWAY_SIM REPO
set -u
etshost=$1 module=$2 repo=$4
export DALI_GATEWAY_SIM=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# On exit the bus of this run is stopped too.
e2e_extra_cleanup() { "$repo/scripts/knx-bus.sh" stop "$work/bus" >/dev/null 2>&1; }
e2e_start knx
register_module
create_project
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$repo/sim/lines/mixed-10.json") ||
  { echo "FAIL: no local KNX bus"; exit 1; }

# 1. Connect over the bus, KNX LED on (the gateway's programming-mode byte 0x9F), O.K. (the tool
# switches the LED off again before it ends: 0x1E).
{
  connect_steps 20000
  cat <<'SCRIPT'
click On_KNX
dump ShapeProgMode
click Button35
SCRIPT
} >"$work/led.osm"
run_host 90 "$work/led.osm" "$work/led.out" "$work/led.err" --bus "$bus" --trace
expect_text "$work/led.out" "LOG Conecting..."
expect_text "$work/led.out" "LOG Conected"
expect_text "$work/led.out" "DUMP ShapeProgMode visible=1 enabled=1 caption= text=lime"
expect_text "$work/led.out" "RunUi returned S_OK"
expect_text "$work/led.out" "knxd link local:$work/bus/knx: device 1.1.1"
expect_text "$work/led.err" "knx sent local -> 1.1.1: T_Connect [80]"
expect_text "$work/led.err" "knx received 1.1.1 -> local: T_Ack seq 0 [C2]"
expect_text "$work/led.err" "knx connected to 1.1.1, mask version 0x0705"
expect_text "$work/led.err" "A_Memory_Write count 1 address 0x0060 data 9F [46 81 00 60 9F]"
expect_text "$work/led.err" "A_Memory_Write count 1 address 0x0060 data 1E [4A 81 00 60 1E]"
expect_text "$work/led.err" "knx sent local -> 1.1.1: T_Disconnect [81]"
"$repo/scripts/knx-bus.sh" stop "$work/bus"
expect_text "$work/bus/gateway.log" "A_Memory_Write count 1 address 0x0060 data 9F"
expect_text "$work/bus/gateway.log" "A_Memory_Write count 1 address 0x0060 data 1E"
expect_text "$work/bus/gateway.log" "programming-mode byte 0x1E"

# 2. No knxd at the url: the open fails and the tool says so.
cat >"$work/none.osm" <<'SCRIPT'
waitload
click DALI_Plug
waitlog Connect error 20000
click Button35
SCRIPT
run_host 90 "$work/none.osm" "$work/none.out" "$work/none.err" \
  --bus "knxd:local:$work/no-knxd" --trace
expect_text "$work/none.out" "LOG Fail"
expect_text "$work/none.out" "LOG Connect error"
expect_text "$work/none.err" "knx knxd at local:$work/no-knxd"

# 3. Detect over the bus: every short address is asked for its device type through knxd, the ten
# gear of the line answer and join the project (one question each), O.K. stores them.
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$repo/sim/lines/mixed-10.json") ||
  { echo "FAIL: no local KNX bus for the detection"; exit 1; }
{
  connect_steps 20000
  echo "answer OK"
  for _ in $(seq 10); do echo "answer Yes"; done
  printf 'click Detect\nwaitlog Detection process is complete 180000\ntree\nclick Button35\n'
} >"$work/detect.osm"
run_host 240 "$work/detect.osm" "$work/detect.out" "$work/detect.err" --bus "$bus" --trace
"$repo/scripts/knx-bus.sh" stop "$work/bus"
expect_text "$work/detect.out" "LOG Detection process is complete"
expect_text "$work/detect.out" "TREE DALI Lights/9 "
expect_text "$work/detect.out" "RunUi returned S_OK"
expect_text "$work/detect.err" "A_Memory_Read count 8 address 0xF123"
"$etshost" show "$work/project.db" image >"$work/detect.image" 2>&1
expect_text "$work/detect.image" "slot 9 address=9 kind=device"

e2e_finish "knx chain" "$work/led.out" "$work/led.err" "$work/none.out" "$work/none.err" \
  "$work/detect.out" "$work/detect.err" "$work/bus/gateway.log" "$work/bus/knxd.log"
