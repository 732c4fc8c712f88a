#!/usr/bin/env bash
# A line in service in the window a person uses, under a real X server (Xvfb and openbox, started
# and stopped here): a first session (offscreen, the automation driver) puts four ballasts in the
# project, device 2 with group 3 and a level for scene 0, and saves. On the line of the second
# session device 2 has failed, a new ballast without a short address has taken its place, and a
# ballast from another installation holds address 3 as well. Everything is clicked with the mouse
# through xdotool: "Check addresses" under "DALI Lights" and Yes to its question, then device 2
# and "Replace device" and OK, then O.K. Each step leaves a screenshot in SHOTS_DIR; at the end
# etshost's summary of the line and `etshost report` say what the session did.
#   xserver_service_test.sh ETSHOST MODULE CONTROL_MAP WM_PING SHOTS_DIR
set -u
etshost=$1 module=$2 control_map=$3 wm_ping=$4 shots=$5
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=xlib.sh
. "$(dirname "$0")/xlib.sh"
e2e_start xservice
x_start

register_module
create_project

# The first session: four devices by hand (Add Node, OK), device 2 in group 3 with scene 0 at 100.
cat >"$work/project.osm" <<'SCRIPT'
waitload
click AddNode
click NodeSel_OK
click AddNode
click NodeSel_OK
click AddNode
click NodeSel_OK
click AddNode
click NodeSel_OK
select DALI Lights/2
check CheckBox5 1
set Edit3 100
tree
click Button35
SCRIPT
QT_QPA_PLATFORM=offscreen OSMER_AUTOMATION=$work/project.osm "$etshost" run "$work/project.db" \
  --line "$(dirname "$0")/../../sim/lines/empty.json" >"$work/first.out" 2>"$work/first.err" ||
  fail "the first session ended with $?"
expect_line "$work/first.out" "TREE DALI Lights/3 DALI Balast (A3)"

cat >"$work/service.json" <<'LINE'
{
  "description": "four ballasts in service: 2 failed and replaced by a new one, a stranger at 3",
  "faults": {"duplicateShortAddresses": true},
  "gear": [
    {"randomAddress": "0x100000", "shortAddress": 0},
    {"randomAddress": "0x200000", "shortAddress": 1},
    {"randomAddress": "0x300000", "shortAddress": 2, "groups": [3], "scenes": {"0": 100},
     "faults": {"failed": true}},
    {"randomAddress": "0x400000", "shortAddress": 3},
    {"randomAddress": "0x900000", "shortAddress": 3, "groups": [7], "scenes": {"5": 50}},
    {"randomAddress": "0x500000", "shortAddress": null}
  ]
}
LINE

open_window "X server, a line in service" "$work/project.db" --line "$work/service.json"
map_controls
shot start
click_control DALI_Plug
wait_log Conected 10000

# "Check addresses" in the "DALI Lights" panel: the scan, the count of the gear at 3, the question.
tree_row 0
click_control ButtonCheckAddresses
shot checking
wait_log "Address 3 is held by 2 gear" 150000
answer_box Yes
wait_log "Address check is complete" 60000
logged "Address 3 kept by one gear, the others moved to 4" ||
  fail "the stranger at 3 did not get address 4"
shot checked

# Device 2 (the fourth row) and "Replace device" beside Apply: the search for new gear, one
# question, then the record's groups and scenes to the new ballast.
tree_row 3
shot device-2
click_control ButtonReplace
wait_log "Node 2 - Looking for new gear" 10000
answer_box OK
# Devices added by hand hold level 0 in every scene (device 2: 100 in scene 0); all go out.
wait_log "Node 2 - Replaced by the new gear: member of groups 3; levels for scenes 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15" 60000
shot replaced

click_control Button35
waitfor 20000 gone "$host_pid" || fail "etshost did not end after O.K."
wait "$host_pid" || fail "etshost run exited $?"

# The line: the new ballast at 2 with the record's group and scene, the failed one as it was, the
# ballast the project describes still at 3, the stranger at 4 with what it brought.
expect_line "$work/host.out" \
  "gear 2: type=0 level=254 groups=3 scenes=0:100,1:0,2:0,3:0,4:0,5:0,6:0,7:0,8:0,9:0,10:0,11:0,12:0,13:0,14:0,15:0"
expect_line "$work/host.out" "gear 2: type=0 level=254 groups=3 scenes=0:100 failed"
expect_line "$work/host.out" "gear 3: type=0 level=254 groups=- scenes=-"
expect_line "$work/host.out" "gear 4: type=0 level=254 groups=7 scenes=5:50"
expect_none "$work/host.out" "gear -:"
"$etshost" report "$work/project.db" >"$work/report.txt" 2>&1 || fail "etshost report failed"
expect_text "$work/report.txt" "Replaced and re-addressed in the last session (2)"
expect_text "$work/report.txt" "A2       DALI Balast (A2)  replaced: a new gear took the place"
expect_text "$work/report.txt" "A4       DALI Balast (A4)  new address: it shared A3 with another gear"
e2e_finish "X server, a line in service" "$work/host.out" "$work/host.err" "$work/osmer.log" \
  "$work/report.txt"
