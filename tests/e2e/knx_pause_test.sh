#!/usr/bin/env bash
# One row of the table of pauses over real KNX telegrams: a knxd of its own with the simulated
# gateway program on it, etshost with --bus knxd:..., the real Osmer under its automation driver.
# After the connect the installer pauses for PAUSE seconds (the gateway closes a connection idle
# for 6 s), then takes one STEP:
#   led      "On" of "KNX Led on/off"
#   query    the device parameters of device 5 (queries; the window shows the answers)
#   command  "Broasdcast Off" of "Test Installation" (one command, sent once)
#   led_gateway_gone  the gateway program is stopped after the connect, then "On": the write is
#            not delivered, and the window says so and keeps the LED as it was
# What must hold: the step reaches the gateway once (its frames as many on the gateway as the tool
# sent, the LED byte written once), no refused or timed-out exchange, no lost-connection or
# reconnection line, the mode still online; and the window shows what the gateway acknowledged.
# Prints the row: the pause, the step, the telegrams after the pause, what the window showed.
#   knx_pause_test.sh ETSHOST MODULE GATEWAY_SIM REPO PAUSE STEP
set -u
etshost=$1 module=$2 repo=$4 pause=$5 step=$6
export DALI_GATEWAY_SIM=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
e2e_extra_cleanup() { "$repo/scripts/knx-bus.sh" stop "$work/bus" >/dev/null 2>&1; }
e2e_start "knx-pause-$pause-$step"
register_module
create_project
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$repo/sim/lines/mixed-10.json") ||
  { echo "FAIL: no local KNX bus"; exit 1; }
out=$work/run.out err=$work/run.err

# Before the connect: devices 0..5 added by hand for the query (nothing goes on the line).
before_connect() {
  echo waitload
  if [ "$step" = query ]; then
    for _ in 0 1 2 3 4 5; do printf 'click AddNode\nset ComboBoxType 0\nclick NodeSel_OK\n'; done
  fi
  printf 'click DALI_Plug\nwaitlog Conected 20000\nframes connect\n'
}
the_step() {
  case $step in
  led | led_gateway_gone)
    printf 'click On_KNX\ndump ShapeProgMode\nframes step\n' ;;
  query)
    printf 'dblclick DALI Lights/5\nwaitlog Node 5 - Recalling parameters 30000\n'
    printf 'set StringGrid1 2\ndump Label20\nclick Cerrar\nframes step\n' ;;
  command)
    printf 'select DALI Lights\nclick Button21\nwaitlog Broadcast OFF 30000\nframes step\n' ;;
  *)
    echo "FAIL: unknown step $step"; exit 2 ;;
  esac
  printf 'dump LabelMode\ndump LedConnect\nclick Button35\n'
}

if [ "$step" = led_gateway_gone ]; then
  # The driver is fed line by line, so the gateway program is stopped between the connect and
  # the step.
  mkfifo "$work/commands"
  exec 4<>"$work/commands"
  before_connect >&4
  OSMER_AUTOMATION=- timeout 120 "$etshost" run "$work/project.db" --bus "$bus" --trace \
    <"$work/commands" >"$out" 2>"$err" &
  host=$!
  waitfor 30000 has_line "$out" "LOG Conected" || fail "no connect"
  kill "$(cat "$work/bus/gateway.pid")"
  waitfor 5000 gone "$(cat "$work/bus/gateway.pid")" || fail "the gateway program still runs"
  sleep "$pause"
  the_step >&4
  waitfor 60000 gone "$host" || fail "etshost still runs 60 s after the step"
  wait "$host"
  rc=$?
  exec 4>&-
  [ $rc -eq 0 ] || fail "etshost run exited $rc"
else
  { before_connect; echo "wait $((pause * 1000))"; the_step; } >"$work/script.osm"
  run_host $((pause + 90)) "$work/script.osm" "$out" "$err" --bus "$bus" --trace
fi
"$repo/scripts/knx-bus.sh" stop "$work/bus"
gw=$work/bus/gateway.log

# Nothing the installer would read as a lost or refused link.
for text in "ETS connection lost" "Re-Conecting" "Waiting for ETS" "No answer from the gateway" \
  "Please connect first to bus"; do
  expect_none "$out" "$text"
done
expect_text "$out" "DUMP LabelMode visible=1 enabled=1 caption=Mode: Online"
expect_text "$out" "DUMP LedConnect visible=1 enabled=1 caption= text=lime"
expect_text "$out" "RunUi returned S_OK"
grep -q '^ERROR' "$out" && fail "the driver reported an error"
connects=$(grep -cF "knx sent local -> 1.1.1: T_Connect [80]" "$err")
tool_frames=$(sed -n 's/^FRAMES step: //p' "$out")
gateway_frames=$(sed -n 's/.* reads, \([0-9]*\) frames, .*/\1/p' "$gw")

case $step in
led_gateway_gone)
  expect_text "$out" "DUMP ShapeProgMode visible=1 enabled=1 caption= text=silver"
  expect_line "$out" "LOG KNX Led On not acknowledged"
  expect_text "$err" "knx write timeout"
  ;;
*)
  expect_none "$err" "knx write "
  expect_none "$err" "knx read "
  expect_none "$err" "knx no connection"
  expect_none "$out" "LOG KNX Led"
  # A pause shorter than the gateway's 6 s keeps the connection; a longer one costs a new one. At
  # 6 s the gateway's idle time ends with the pause (its T_Disconnect and the step's first
  # telegram may cross): either.
  if [ "$pause" -lt 6 ]; then want=1; elif [ "$pause" -gt 6 ]; then want=2; else want="1 or 2"; fi
  case " $want " in
  *" $connects "*) ;;
  *) fail "$connects connections opened, wanted $want" ;;
  esac
  expect_text "$gw" "$connects connections, "
  [ "$tool_frames" = "$gateway_frames" ] ||
    fail "the tool sent $tool_frames frames, the gateway carried out $gateway_frames"
  ;;
esac
case $step in
led)
  expect_text "$out" "DUMP ShapeProgMode visible=1 enabled=1 caption= text=lime"
  [ "$(grep -cF "A_Memory_Write count 1 address 0x0060 data 9F" "$gw")" -eq 1 ] ||
    fail "the LED byte did not reach the gateway exactly once"
  # O.K. switches the LED the tool switched on off again before the tool ends.
  [ "$(grep -cF "A_Memory_Write count 1 address 0x0060 data 1E" "$gw")" -eq 1 ] ||
    fail "the LED was not switched off exactly once at the close"
  expect_text "$gw" "(2 of the programming-mode byte)"
  expect_text "$gw" "programming-mode byte 0x1E"
  ;;
query)
  # Row 2 of the grid: the max level of gear 5, read from the gear (240 on this line).
  expect_line "$out" "DUMP Label20 visible=1 enabled=1 caption=240 text= top=28 left=220"
  ;;
command)
  expect_line "$out" "LOG Broadcast OFF"
  [ "$tool_frames" = 1 ] || fail "the command took $tool_frames frames"
  expect_start "$gw" "gear 0: type=0 level=0 "
  expect_start "$gw" "gear 9: type=4 level=0 "
  ;;
esac

# The row.
echo "pause ${pause} s, step ${step}: $connects connections opened; frames: tool $tool_frames," \
  "gateway $gateway_frames"
echo "the window showed:"
sed -n '/^FRAMES connect/,$p' "$out" | grep '^LOG\|^DUMP\|^FRAMES step' | sed 's/^/  /'
echo "the telegrams after the pause (the first 16):"
sed -n '/^knx connected to/,$p' "$err" | sed 1d | grep '^knx' | head -16 | sed 's/^/  /'
echo "etshost: $(grep -F 'knxd link ' "$out")"
echo "gateway: $(grep -F ' connections, ' "$gw")"

e2e_finish "knx pause $pause s $step" "$out" "$err" "$gw" "$work/bus/knxd.log"
