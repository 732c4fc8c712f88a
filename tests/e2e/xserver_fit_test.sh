#!/usr/bin/env bash
# The window at the scale factor a desktop sets (QT_SCALE_FACTOR, 1.5 unless given) on a screen
# 1000 pixels high, under a real X server with openbox, the three real programs on a full line of
# 64 addressed gear: the window opens on the screen although its designed size would not fit, a
# Detect's 64 "add?" questions are answered with one click on "Yes to all", the log wraps its
# lines, the window is resized and maximized from its title bar with every control where the
# mouse finds it, and no key or close box of a question leaves the window: Return on "Exit
# without save changes?", Escape and the question's close box on "Save changes?" keep it open.
# Every step leaves a screenshot in SHOTS_DIR. At the end O.K. saves and `etshost show` lists the
# 64 devices.
#   xserver_fit_test.sh ETSHOST MODULE CONTROL_MAP SHOTS_DIR
set -u
etshost=$1 module=$2 control_map=$3 shots=$4
export QT_SCALE_FACTOR=${QT_SCALE_FACTOR:-1.5}
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=xlib.sh
. "$(dirname "$0")/xlib.sh"
e2e_start xserver-fit
x_start 1600x1000

register_module
create_project
cat >"$work/line.json" <<'LINE'
{"description": "64 addressed ballasts", "seed": 64, "random": {"count": 64, "addressed": true}}
LINE
open_window "X server, scaled" "$work/project.db" --line "$work/line.json"
running() { kill -0 "$host_pid" 2>/dev/null; }
# The designed 648 x 736 at 1.5 is 972 x 1104 pixels, more than the screen: the window opens
# smaller, on the screen, and can be resized, maximized and minimized.
map_controls
window_on_screen || fail "the window reaches past the screen: $(window_geometry)"
read -r _ _ width height <<<"$(window_geometry)"
[ "$height" -lt "$(px 736)" ] || fail "the window is $width x $height, taller than the screen"
window_allows MAXIMIZE_HORZ MAXIMIZE_VERT MINIMIZE RESIZE ||
  fail "the window manager offers $(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)"
shot start

click_control DALI_Plug
wait_log Conected 10000
click_control Detect
answer_box OK
wait_log "Detection process is complete" 60000
# 64 gear the project does not hold: one click on "Yes to all" takes them all.
answer_box "Yes to all" 2
wait_log "Nodes added to the project: 64 of 64" 10000
[ -z "$(find_window Caution 2)" ] || fail "another question came after Yes to all"
shot detected

# Device 0's "Send changes": its end line is wider than the log, and wraps.
tree_row 1
click_control ButtonSendChangesNodo
answer_box OK
wait_log "Sending changes process is complete" 30000
shot log-wrapped

# Resized by the window manager: the controls are where the mouse finds them.
xdotool windowsize "$window" 1400 900
map_controls
window_on_screen || fail "the resized window reaches past the screen: $(window_geometry)"
tree_row 0
waitfor 5000 text_in ButtonSendGroups || fail "no DALI Lights panel after the resize"
shot resized
# Maximized from the title bar.
title_double_click
waitfor 5000 window_maximized || fail "the window did not maximize"
map_controls
window_on_screen || fail "the maximized window reaches past the screen: $(window_geometry)"
tree_row 2
shot maximized

# No way of answering these loses the work: Return on "Exit without save changes?" is No, Escape
# and the close box of "Save changes?" are Cancel; the window stays.
click_control Button36
box_key Return
sleep 0.5
running && [ -n "$(find_window "Orvel. Sitra" 2)" ] || fail "Return on 'Exit without save changes?' left"
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
box_key Escape
sleep 0.5
running || fail "Escape on 'Save changes?' ended the run"
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
box_key alt+F4
sleep 0.5
running || fail "the close box of 'Save changes?' ended the run"
shot still-open

# O.K. saves the 64 devices and ends the run.
click_control Button35
waitfor 20000 gone "$host_pid" || fail "etshost still running after O.K."
wait "$host_pid" || fail "etshost run exited $?"
"$etshost" show "$work/project.db" image >"$work/show.out" 2>&1 || fail "etshost show failed"
[ "$(grep -c ' kind=device ' "$work/show.out")" -eq 64 ] || fail "the project does not hold 64 devices"

e2e_finish "X server, scaled" "$work/host.out" "$work/host.err" "$work/osmer.log"
