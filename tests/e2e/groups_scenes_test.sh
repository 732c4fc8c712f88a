#!/usr/bin/env bash
# Groups and scenes with the three real programs on the mixed 10-gear line: the tool reads the
# groups and scenes of three devices back, the installer changes them in the group matrix and a
# scene field, "Send Groups and scenes" programs them and a second recall reads them back; then
# one more membership and scene level, and "Send changes" sends only those. The
# simulated gear (printed by etshost at the end of the run) must hold what was programmed, and
# `etshost show PROJECT image` what O.K. stored.
#   groups_scenes_test.sh ETSHOST MODULE LINES_DIR
set -u
etshost=$1 module=$2 lines=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
e2e_start groups
register_module
create_project

# Devices 0, 1 and 2 by hand; on the line they are in groups 0,2 / 0,2 / 1 with a few scenes.
{
  connect_steps
  cat <<'SCRIPT'
click AddNode
click NodeSel_OK
click AddNode
click NodeSel_OK
click AddNode
click NodeSel_OK
select DALI Lights
click ButtonRecallScenes
waitlog Recall groups and scenes process is complete 60000
# All three join group 5; device 0 leaves group 0 (device 1 stays in it: no question).
select DALI Groups
cell GridGrupos 6 1
cell GridGrupos 6 2
cell GridGrupos 6 3
cell GridGrupos 1 1
# Scene 4: 200 and 150; 255 (the mask) keeps device 2 out of it.
select DALI Lights/0
set Edit7 200
select DALI Lights/1
set Edit7 150
select DALI Lights/2
set Edit7 255
select DALI Lights
answer OK
click ButtonSendGroups
waitlog Sending groups and scenes process is complete 120000
click ButtonRecallScenes
waitlog Recall groups and scenes process is complete 60000
select DALI Lights/0
dump CheckBox2
dump CheckBox7
dump Edit7
tree
# Send changes: device 1 joins group 9 and its scene 5 becomes 77; the tool knows what every gear
# holds since the recall, so only those three frames go out.
select DALI Groups
cell GridGrupos 10 2
select DALI Lights/1
set Edit8 77
select DALI Lights
answer OK
click ButtonSendChanges
waitlog Sending changes process is complete 60000
click Button35
SCRIPT
} >"$work/groups.osm"
run_host 170 "$work/groups.osm" "$work/run.out" "$work/run.err" --line "$lines/mixed-10.json"
expect_line "$work/run.out" "BOX Caution: DALI groups and scenes will be programmed -> OK"
expect_line "$work/run.out" "LOG Node 2 - Sending scenes"
expect_start "$work/run.out" "DUMP CheckBox2 visible=1 enabled=1 caption=Group 0 text=0 "
expect_start "$work/run.out" "DUMP CheckBox7 visible=1 enabled=1 caption=Group 5 text=1 "
expect_start "$work/run.out" "DUMP Edit7 visible=1 enabled=1 caption= text=200 "
expect_line "$work/run.out" "TREE DALI Groups/3 DALI Group  (G5)"
expect_line "$work/run.out" "RunUi returned S_OK (0x00000000)"
# What the line holds now: programmed, not just stored.
expect_line "$work/run.out" "gear 0: type=0 level=254 groups=2,5 scenes=0:254,1:128,2:0,4:200"
expect_line "$work/run.out" "LOG Sending changes process is complete, 3 changes sent, 0 queries"
expect_line "$work/run.out" "gear 1: type=0 level=254 groups=0,2,5,9 scenes=0:254,1:128,2:0,4:150,5:77"
expect_line "$work/run.out" "gear 2: type=6 level=254 groups=1,5 scenes=0:200,3:60"
# Gear the tool did not touch keep theirs.
expect_line "$work/run.out" "gear 3: type=6 level=254 groups=1,15 scenes=0:200,3:60,15:10"

"$etshost" show "$work/project.db" image >"$work/image.out" 2>&1 || fail "show image"
expect_line "$work/image.out" \
  "slot 0 address=0 kind=device type=0 groups=2,5 scenes=0:254,1:128,2:0,4:200 params=00000000000000000000000000000000"
expect_line "$work/image.out" \
  "slot 2 address=2 kind=device type=0 groups=1,5 scenes=0:200,3:60 params=00000000000000000000000000000000"
# The groups found and made, each with the devices that are its members.
for group in "0 1" "1 2" "2 0,1" "5 0,1,2"; do
  set -- $group
  expect_start "$work/image.out" "slot $((64 + $1)) address=$1 kind=group members=$2 params="
done

e2e_finish "groups and scenes" "$work/run.out" "$work/run.err" "$work/image.out"
