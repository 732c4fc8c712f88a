#!/usr/bin/env bash
# Device operations with the three real programs on the mixed 10-gear line: the parameter panel
# of device 5 reads the device and stores a new fade time, "Blink On" blinks it for some seconds,
# the emergency panel reads unit 4 and starts its function test. What the tool showed comes from
# the driver's dumps; what the line holds from a second reading of the device and from the
# emergency units that etshost prints at the end of the run.
#   device_operations_test.sh ETSHOST MODULE LINES_DIR
set -u
etshost=$1 module=$2 lines=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
e2e_start devops
register_module
create_project

# Devices 0..5 by hand, as the line has them (4 is an emergency unit).
{
  connect_steps
  for a in 0 1 2 3 4 5; do
    type=0
    [ "$a" = 4 ] && type=1
    printf 'click AddNode\nset ComboBoxType %s\nclick NodeSel_OK\n' "$type"
  done
  cat <<'SCRIPT'
dblclick DALI Lights/5
waitlog Node 5 - Recalling parameters 5000
dump Label21
dump Label11
dump Label12
set StringGrid1 2
dump Label20
set StringGrid1 6
set TrackBar1 9
click Button16
waitlog Node 5 - Sending fade time value 5000
dump BotonEmergencia
click Cerrar
dblclick DALI Lights/5
waitlog Node 5 - Recalling parameters 5000
set StringGrid1 6
dump Label20
click Cerrar
select DALI Lights/5
click Button26
waitlog Node 5 - Switch off 10000
waitlog Node 5 - Switch on 10000
waitlog Node 5 - Switch off 10000
click Button26
dump Button26
dblclick DALI Lights/4
waitlog Node 4 - Recalling parameters 5000
dump BotonEmergencia
click BotonEmergencia
waitlog Emergency node 4 - Recalling parameters 10000
dump Label42
click Button22
click Button25
dump Dimmer
click Cerrar
click Button35
SCRIPT
} >"$work/devops.osm"

run_host 90 "$work/devops.osm" "$work/run.out" "$work/run.err" --line "$lines/mixed-10.json"
out=$work/run.out
expect_line "$out" "LOG Node 5 - Recalling parameters"
expect_line "$out" "DUMP Label21 visible=1 enabled=1 caption=DALI (A5) text= top=20 left=12"
expect_line "$out" "DUMP Label11 visible=1 enabled=1 caption=Ok text= top=20 left=180"
expect_line "$out" "DUMP Label12 visible=1 enabled=1 caption=Yes text= top=40 left=180"
# Row 2 of the grid is the max level of gear 5 (240 on this line).
expect_line "$out" "DUMP Label20 visible=1 enabled=1 caption=240 text= top=28 left=220"
expect_line "$out" "LOG Node 5 - Sending fade time value"
# Read again from the device: it holds the fade time sent.
expect_line "$out" "DUMP Label20 visible=1 enabled=1 caption=9 text= top=28 left=220"
expect_line "$out" "DUMP BotonEmergencia visible=0 enabled=1 caption=Emergency Parameters text= top=464 left=12"
# Blinking: off and on in turn, every two seconds, until toggled back.
expect_count "$out" "LOG Node 5 - Switch off" 2
expect_count "$out" "LOG Node 5 - Switch on" 1
expect_line "$out" "DUMP Button26 visible=1 enabled=1 caption=Blink On text= top=20 left=238"
expect_line "$out" "LOG Emergency node 4 - Recalling parameters"
expect_line "$out" "DUMP Label42 visible=1 enabled=1 caption=DALI Emergency Balast (A4) text= top=20 left=12"
expect_line "$out" "DUMP Dimmer visible=1 enabled=1 caption=Device DALI Parameters text= top=34 left=8"
expect_start "$out" "RunUi returned S_OK"
# The simulated line at the end: unit 4 runs the function test the tool started, unit 8 nothing.
expect_line "$out" "emergency 4: test=function mode=0x10 status=0x08"
expect_start "$out" "emergency 8: test=none"
grep -q '^ERROR' "$out" && fail "the driver reported an error"

e2e_finish "device operations" "$out" "$work/run.err"
