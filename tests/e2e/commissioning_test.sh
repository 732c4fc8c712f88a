#!/usr/bin/env bash
# Commissioning with the three real programs: etshost loads the registered plugin, which starts
# the real Osmer under its automation driver; every DALI frame goes through the channel, the
# plugin and the host's live connection to the simulated gateway of a line file. After O.K. the
# project shows what the installer did.
#   commissioning_test.sh ETSHOST MODULE LINES_DIR newinit|extension
set -u
etshost=$1 module=$2 lines=$3 scenario=$4
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
e2e_start commission
register_module
create_project

run() {  # LINE SCRIPT OUT
  run_host 300 "$2" "$3" "$3.err" --line "$1"
  grep -F "ERROR" "$3" && fail "driver error in $(basename "$3")"
}

case $scenario in
newinit)
  # New Initialization of three new ballasts: each is offered for the empty project and taken.
  {
    connect_steps
    cat <<'SCRIPT'
answer OK
answer Yes
answer Yes
answer Yes
click Reset
waitlog Search process is complete 120000
tree
click Button35
SCRIPT
  } >"$work/newinit.osm"
  run "$lines/three-unaddressed.json" "$work/newinit.osm" "$work/newinit.out"
  out=$work/newinit.out
  expect_line "$out" "LOG Fast Searching Not Supported doing Standard Searching..."
  expect_line "$out" "LOG Initializing installation"
  expect_line "$out" "LOG Node found in position 0"
  expect_line "$out" "LOG Node found in position 2"
  expect_line "$out" "BOX Caution: Node 2 detected but not present in previus project, add? -> Yes"
  expect_line "$out" "TREE DALI Lights/2 DALI Balast (A2)"
  expect_line "$out" "RunUi returned S_OK (0x00000000)"
  [ "$(grep -c '^LOG Searching...$' "$out")" -eq 9 ] || fail "not 3 + 6 'Searching...' lines"
  "$etshost" show "$work/project.db" image >"$work/image.txt" 2>&1
  for s in 0 1 2; do
    grep -q "^slot $s address=$s kind=device type=0 " "$work/image.txt" || fail "slot $s not stored"
  done
  [ "$(grep -c '^slot ' "$work/image.txt")" -eq 3 ] || fail "not three slots in the image"
  ;;
extension)
  # A project with devices 0, 1 and 3; System Extension finds the two new gear of the line and
  # gives them 2 and 4; Detect reads back all five and offers the type of 3; then device 4 moves
  # to address 9.
  {
    connect_steps
    cat <<'SCRIPT'
click AddNode
click NodeSel_OK
click AddNode
click NodeSel_OK
click AddNode
set ComboBoxNodeSelection 1
click NodeSel_OK
answer OK
answer Yes
answer Yes
click Expand
waitlog Search process is complete 120000
tree
answer OK
answer Yes
click Detect
waitlog Detection process is complete 120000
select DALI Lights/4
set DirDali 9
click Button4
tree
click Button35
SCRIPT
  } >"$work/extension.osm"
  run "$lines/extension.json" "$work/extension.osm" "$work/extension.out"
  out=$work/extension.out
  expect_line "$out" "LOG Extending installation ..."
  expect_line "$out" "LOG Node found in position 2"
  expect_line "$out" "LOG Node found in position 4"
  expect_line "$out" "BOX Caution: Node 2 detected but not present in previus project, add? -> Yes"
  expect_line "$out" "BOX Caution: Node 4 detected but not present in previus project, add? -> Yes"
  expect_line "$out" "BOX Caution: Node 3 present in previus project but with different type, change? -> Yes"
  expect_line "$out" "LOG Node 4 - address changed to 9"
  # RANDOMISE draws new random addresses, so either new gear may be found first.
  grep -qE '^TREE DALI Lights/(2|4) DALI Emergency Balast \(A(2|9)\)$' "$out" ||
    fail "the emergency unit is not listed"
  grep -qE '^TREE DALI Lights/4 DALI (Emergency )?Balast \(A9\)$' "$out" ||
    fail "device 4 is not listed at 9"
  expect_line "$out" "RunUi returned S_OK (0x00000000)"
  expect_none "$out" "Node 0 present in previus project but not detected"
  "$etshost" show "$work/project.db" image >"$work/image.txt" 2>&1
  for want in "slot 0 address=0 kind=device type=0 " "slot 1 address=1 kind=device type=0 " \
    "slot 2 address=2 kind=device type=" "slot 3 address=3 kind=device type=6 " \
    "slot 9 address=9 kind=device type="; do
    grep -qF "$want" "$work/image.txt" || fail "image lacks '$want'"
  done
  [ "$(grep -c '^slot ' "$work/image.txt")" -eq 5 ] || fail "not five slots in the image"
  [ "$(grep -cE '^slot (2|9) .* type=1 ' "$work/image.txt")" -eq 1 ] ||
    fail "the emergency unit is not at 2 or 9"
  ;;
*)
  echo "unknown scenario $scenario"
  exit 2
  ;;
esac

e2e_finish "commissioning $scenario" "$work"/*.out "$work"/*.err "$work/image.txt"
cat "$work/image.txt"
