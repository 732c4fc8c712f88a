#!/usr/bin/env bash
# The window when the gateway is lost in the middle of an operation, over real KNX telegrams: a
# knxd of its own with the simulated gateway on it, etshost with --bus knxd:..., the real Osmer
# under Xvfb and openbox, clicked with the mouse. Two devices are added by hand; after the connect
# and a pause of 7 s the KNX LED is switched on and must be shown lit; "Recall Groups and scenes"
# starts, the gateway is killed while it runs; the window must go on answering the window
# manager's ping, and "Cancel Operation" must take effect within a second.
#   xserver_knx_test.sh ETSHOST MODULE GATEWAY_SIM REPO CONTROL_MAP WM_PING SHOTS_DIR
set -u
etshost=$1 module=$2 repo=$4 control_map=$5 wm_ping=$6 shots=$7
export DALI_GATEWAY_SIM=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=xlib.sh
. "$(dirname "$0")/xlib.sh"
x_extra_cleanup() { "$repo/scripts/knx-bus.sh" stop "$work/bus" >/dev/null 2>&1; }
e2e_start xknx
x_start
ping_limit_ms=${OSMER_PING_LIMIT_MS:-500}
cancel_limit_ms=${OSMER_CANCEL_LIMIT_MS:-1000}

register_module
create_project
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$repo/sim/lines/mixed-10.json") ||
  { echo "FAIL: no local KNX bus"; exit 1; }
open_window "X server over knxd" "$work/project.db" --bus "$bus"
map_controls

# Two devices by hand (Add Node, OK: the next free address), once the project has been loaded: the
# window loads it a second after it first shows, and the load starts from an empty table.
sleep 2
for _ in 1 2; do
  click_control AddNode
  click_control NodeSel_OK
done
click_control DALI_Plug
wait_log Conected 20000
# The installer pauses longer than the gateway keeps an idle connection (6 s), then switches the
# KNX LED on: the write reaches the gateway on a new connection, and the window shows it lit once
# the gateway acknowledged it; no reconnection, no line of a lost link.
colour_of ShapeProgMode C0C0C0 || fail "the KNX LED is not shown off at the start"
sleep 7
click_control On_KNX
waitfor 10000 colour_of ShapeProgMode 00FF00 || fail "the KNX LED is not shown on after the pause"
shot led-after-a-pause
for text in "KNX Led" "ETS connection lost" "Re-Conecting" "No answer from the gateway"; do
  logged "$text" && fail "'$text' after the pause"
done
tree_row 0
ping_start live
click_control ButtonRecallScenes
wait_log "Node 0 - Recall groups and scenes" 30000
sleep 1
shot recall-running
ping_stop live

# The gateway goes away in the middle of the recall. The tool finds it lost and connects again
# (the link's time-outs run meanwhile); "Cancel Operation" is clicked while that connect waits.
kill "$(cat "$work/bus/gateway.pid")"
lost=$(now_ms)
ping_start lost
reconnecting() { [ "$(grep -c '^Conecting\.\.\.$' "$work/osmer.log")" -ge 2 ]; }
ended() {
  logged "Recall groups and scenes process is complete" || logged "operation ended" ||
    logged "Communication operations cancelled" || logged "Cancelled"
}
waitfor 20000 reconnecting || fail "no reconnection after the loss"
shot gateway-lost
if ended; then
  echo "the recall ended by itself $(($(now_ms) - lost)) ms after the loss, before a cancel"
else
  click_control ButtonCancelOperation
  clicked=$(now_ms)
  waitfor 30000 ended
  took=$(($(now_ms) - clicked))
  echo "Cancel Operation took effect ${took} ms after the click, the gateway gone"
  [ "$took" -le "$cancel_limit_ms" ] || fail "Cancel Operation took ${took} ms (limit $cancel_limit_ms)"
fi
shot cancelled
# The window is watched a few seconds more after the end.
ping_stop lost
[ -n "$ping_max" ] && [ "$ping_max" -le "$ping_limit_ms" ] ||
  fail "the window answered the window manager after ${ping_max:-?} ms after the loss (limit $ping_limit_ms)"

# The window still closes as the user asks: Cancel, "Exit without save changes?" Yes.
waitfor 20000 ended || true
click_control Button36
answer_box Yes
waitfor 20000 gone "$host_pid" || fail "etshost still running after Cancel"
e2e_finish "X server over knxd" "$work/host.out" "$work/host.err" "$work/osmer.log" \
  "$work/bus/gateway.log"
