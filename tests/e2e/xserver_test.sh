#!/usr/bin/env bash
# The window a person uses, under a real X server: Xvfb and the openbox window manager, started
# and stopped here; etshost runs the plugin on a new project with the demo line, the plugin starts
# the real Osmer, and every step is a mouse click through xdotool on the control itself (its place
# from the control table, osmer_control_map) or on the real message box's button. Each step leaves
# a screenshot in SHOTS_DIR. The window's answer to the window manager's ping is timed through the
# New Initialization (wm_ping). At the end `etshost show` reads what the session saved.
#   xserver_test.sh ETSHOST MODULE LINES_DIR CONTROL_MAP WM_PING SHOTS_DIR
set -u
etshost=$1 module=$2 lines=$3 control_map=$4 wm_ping=$5 shots=$6
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=xlib.sh
. "$(dirname "$0")/xlib.sh"
e2e_start xserver
x_start
ping_limit_ms=${OSMER_PING_LIMIT_MS:-500}

# cancelled_with_the_mouse NAME CONTROL: "Cancel Operation" clicked with the mouse while the
# operation that CONTROL started runs: it ends with one more "Cancelled" (CONTROL can be pressed
# again), the tool stays online with its LED green, and the gateway is never taken for lost.
cancelled_with_the_mouse() {
  local before
  before=$(log_count Cancelled)
  click_control ButtonCancelOperation
  waitfor 20000 more_lines Cancelled "$before" || fail "$1 was not cancelled"
  waitfor 20000 looks_enabled "$2" || fail "$1 did not end after its cancel"
  shot "$1-cancelled"
  [ "$(log_count Cancelled)" -eq $((before + 1)) ] ||
    fail "$(log_count Cancelled) lines Cancelled after the cancel of $1, wanted $((before + 1))"
  colour_of LedConnect 00FF00 || fail "the LED is not green after the cancel of $1"
  expect_none "$work/osmer.log" "No answer from the gateway"
}

register_module
create_project
open_window "X server" "$work/project.db" --line "$lines/demo.json"
# The window opens on the screen, at the designed size, and the title bar offers what it can do.
map_controls
window_on_screen || fail "the window reaches past the screen: $(window_geometry)"
[ "$(window_geometry | awk '{ print $3 "x" $4 }')" = "$(px 648)x$(px 736)" ] ||
  fail "the window opened at $(window_geometry), not at the designed size"
window_allows MAXIMIZE_HORZ MAXIMIZE_VERT MINIMIZE RESIZE ||
  fail "the window manager offers $(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)"
shot start

# Offline: the Add Node panel over the tree, then its Cancel.
click_control AddNode
shot add-node
click_control NodeSel_Cancel

# Connect.
click_control DALI_Plug
wait_log Conected 10000
shot online
colour_of LedConnect 00FF00 || fail "the LED is not green online"
# The gateway's KNX programming LED switched on with the mouse: the shape turns lime; O.K. at the
# end switches it off again before the tool ends (the simulated gateway's byte, below).
click_control On_KNX
waitfor 10000 colour_of ShapeProgMode 00FF00 || fail "the KNX LED shape is not lime"
shot knx-led-on

# "Cancel Operation" clicked with the mouse while New Initialization searches: the search ends
# with "Cancelled", once, and the tool stays online with its LED green.
click_control Reset
answer_box OK
wait_log "Searching..." 20000
cancelled_with_the_mouse newinit Reset

# New Initialization answered with the mouse; the window manager's ping is timed meanwhile.
ping_start newinit
click_control Reset
answer_box OK
shot searching
# How far the search is, in words under the bar, while it runs.
waitfor 30000 text_in LabelProgress || fail "no progress words under the bar during the search"
shot search-progress
wait_log "Search process is complete" 120000
ping_stop newinit
[ -n "$ping_max" ] && [ "$ping_max" -le "$ping_limit_ms" ] ||
  fail "the window answered the window manager after ${ping_max:-?} ms (limit $ping_limit_ms)"
# The four gear found are not in the project yet: the first "add?" answered "Yes to all" with the
# mouse takes the four.
answer_box "Yes to all" 2
wait_log "Nodes added to the project: 4 of 4" 10000
shot initialized

# Detect reads the four gear back.
click_control Detect
answer_box OK
wait_log "Detection process is complete" 60000
shot detected

# A device selected: the item panel online.
tree_row 1
shot device-selected osmer

# "Blink On" for device 0, then a click on device 1: the blink ends there, device 0's light goes
# back to its level from before the blink (one line says so), and device 1 never blinks (no
# "Node 1 - Switch" line in the whole run, checked at the end).
click_control Button26
wait_log "Node 0 - Switch off" 10000
shot blinking
tree_row 2
wait_log "Node 0 - Blink stopped, light as before" 10000
shot blink-left

# A device's parameters: a double click on the first device. The panel shows once its values are
# read: its grid's empty cells are white where the item panel shows the window's colour.
tree_row 1 2
wait_log "Node 0 - Recalling parameters" 10000
waitfor 10000 white_at 300 100 || fail "no parameter panel"
shot parameters dimmer
click_control Cerrar
waitfor 5000 not_white_at 300 100 || fail "the parameter panel stayed"
shot parameters-closed

# The emergency unit (the third device): its parameter panel, "Emergency Parameters", the unit's
# panel (its grid reaches where the parameter panel has its status box), a function test.
tree_row 3 2
wait_log "Node 2 - Recalling parameters" 10000
waitfor 10000 white_at 300 100 || fail "no parameter panel for the emergency unit"
click_control BotonEmergencia
wait_log "Emergency node 2 - Recalling parameters" 10000
waitfor 10000 white_at 350 150 || fail "no emergency panel"
click_control Button22
waitfor 5000 text_in LabelEmergencyTest || fail "the emergency panel does not say the test went"
shot emergency emergencia
click_control Button25
waitfor 5000 not_white_at 350 150 || fail "the emergency panel stayed"
click_control Cerrar
waitfor 5000 not_white_at 300 100 || fail "the parameter panel stayed"

# The group matrix: "DALI Groups", then the cell of device 0 in group 5.
tree_row 5
waitfor 60000 looks_enabled GridGrupos || fail "the group matrix stayed disabled"
matrix_cell 0 5
shot group-matrix groups
# The new group 5 selected: its item panel.
tree_row 6
shot group-selected

# "Send Groups and scenes" from the "DALI Lights" panel, OK with the mouse.
tree_row 0
# The broadcast dimming slider dragged by its handle to the middle: one level goes out, where the
# drag ends (the handle sits at the slider's left end, level 0).
read -r sl st sw sh <<<"$(awk '$1 == "TrackBar2" { print $2, $3, $4, $5 }' "$work/controls")"
# The slider sits beside the broadcast buttons: when they can be pressed, it can be dragged.
waitfor 60000 looks_enabled Button20 || fail "the test installation box stayed disabled"
xdotool mousemove --window "$window" $((sl + 6)) $((st + 8)) mousedown 1
for dx in 20 40 60 80 100 120 140 160; do
  xdotool mousemove --window "$window" $((sl + 6 + dx)) $((st + 8))
done
xdotool mouseup 1
wait_log "Broadcast Dimm: " 5000
shot lights-panel test-installation
dims=$(grep -c '^Broadcast Dimm: ' "$work/osmer.log")
[ "$dims" -eq 1 ] || fail "the drag sent $dims levels, wanted the one where it ended"
dim_line=$(grep '^Broadcast Dimm: ' "$work/osmer.log" | tail -n 1)
click_control ButtonSendGroups
answer_box OK
wait_log "Sending groups and scenes process is complete" 60000
shot sent

# The window made larger by the window manager: the tree and the log grow, the item panel and
# O.K. and Cancel move with the right and bottom edges; the controls are clicked where they are
# now. "Send changes" of device 0 sends what the gear lack and says so in a line of the log.
xdotool windowsize "$window" "$(px 900)" "$(px 760)"
map_controls
[ "$(window_geometry | awk '{ print $3 "x" $4 }')" = "$(px 900)x$(px 760)" ] ||
  fail "the window did not take the size: $(window_geometry)"
tree_row 1
click_control ButtonSendChangesNodo
answer_box OK
wait_log "Sending changes process is complete" 30000
shot resized
# Maximized from the title bar: the window fills the screen, the group matrix shows more rows.
title_double_click
waitfor 5000 window_maximized || fail "the window did not maximize"
map_controls
window_on_screen || fail "the maximized window reaches past the screen: $(window_geometry)"
tree_row 5
shot maximized

# System Extension cancelled with the mouse while it searches for gear without an address (last
# of the operations: a cancel keeps every frame out for the 6 to 8 s it takes to lapse).
searches=$(log_count "Searching...")
click_control Expand
answer_box OK
waitfor 20000 more_lines "Searching..." "$searches" || fail "System Extension did not search"
cancelled_with_the_mouse extension Expand

# "Recall Groups and scenes" cancelled with the mouse while it reads the first device: one more
# "Cancelled", the recall's completion line never, the tool online with its LED green.
tree_row 0
recalls=$(log_count "Node 0 - Recall groups and scenes")
click_control ButtonRecallScenes
waitfor 20000 more_lines "Node 0 - Recall groups and scenes" "$recalls" ||
  fail "the recall did not start"
cancelled_with_the_mouse recall ButtonRecallScenes
expect_none "$work/osmer.log" "Recall groups and scenes process is complete"

# O.K. saves and ends the run; etshost then reads the project.
click_control Button35
waitfor 20000 gone "$host_pid" || fail "etshost still running after O.K."
wait "$host_pid" || fail "etshost run exited $?"
"$etshost" show "$work/project.db" image >"$work/show.out" 2>&1 || fail "etshost show failed"
for a in 0 1 2 3; do expect_start "$work/show.out" "slot $a address=$a kind=device"; done
expect_start "$work/show.out" "slot 0 address=0 kind=device type=4 groups=5"
expect_start "$work/show.out" "slot 69 address=5 kind=group members=0"
expect_none "$work/show.out" "slot 4 "
# The lights and the gateway as the window showed them: the blink never moved to device 1, and
# the LED the tool switched on is off again.
expect_none "$work/osmer.log" "Node 1 - Switch"
expect_text "$work/host.out" "programming-mode byte 0x1E"
# Every gear holds the level of the slider's last position (the percentage the log gave).
level=$(sed -n 's/^gear 0: .* level=\([0-9]*\).*/\1/p' "$work/host.out")
[ -n "$level" ] && [ "${dim_line}" = "Broadcast Dimm: $((level * 100 / 254))%" ] ||
  fail "the gear's level ${level:-?} is not the last one sent ($dim_line)"

e2e_finish "X server" "$work/host.out" "$work/host.err" "$work/osmer.log" "$work/show.out"
