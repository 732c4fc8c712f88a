#!/usr/bin/env bash
# The gateway lost in the middle of "Recall Groups and scenes" over real KNX telegrams: a knxd of
# its own with the simulated gateway program on it, etshost with --bus knxd:..., the real Osmer
# under its automation driver (fed line by line, so the test acts between its commands).
#   knx_lost_gateway_test.sh ETSHOST MODULE GATEWAY_SIM REPO
# 1. A project of the line's four devices with their groups and scenes (Detect, then "Recall
#    Groups and scenes", O.K.).
# 2. The same recall again; the gateway program is stopped once device 1 is being read; O.K.
#    The project after equals the project before, and the log has one line for the lost gateway.
set -u
etshost=$1 module=$2 repo=$4
export DALI_GATEWAY_SIM=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
e2e_extra_cleanup() { "$repo/scripts/knx-bus.sh" stop "$work/bus" >/dev/null 2>&1; }
e2e_start knx-lost
register_module
create_project
lost="No answer from the gateway: operation ended, mode offline. Please connect again"

cat >"$work/line.json" <<'JSON'
{
  "description": "four addressed gear in groups 1 and 6 with scene levels",
  "gear": [
    {"shortAddress": 0, "groups": [1], "scenes": {"0": 200, "4": 100}},
    {"shortAddress": 1, "groups": [1, 6], "scenes": {"0": 180}},
    {"shortAddress": 2, "deviceType": 6, "groups": [6], "scenes": {"3": 50}},
    {"shortAddress": 3, "groups": [1], "scenes": {"15": 254}}
  ]
}
JSON
bus=$("$repo/scripts/knx-bus.sh" start "$work/bus" 1.1.1 "$work/line.json") ||
  { echo "FAIL: no local KNX bus"; exit 1; }

# 1. The project as the line holds it.
{
  connect_steps 20000
  echo "answer OK"
  for _ in 1 2 3 4; do echo "answer Yes"; done
  cat <<'SCRIPT'
click Detect
waitlog Detection process is complete 180000
select DALI Lights
click ButtonRecallScenes
waitlog Recall groups and scenes process is complete 120000
click Button35
SCRIPT
} >"$work/build.osm"
run_host 300 "$work/build.osm" "$work/build.out" "$work/build.err" --bus "$bus"
expect_text "$work/build.out" "LOG Recall groups and scenes process is complete"
"$etshost" show "$work/project.db" image >"$work/before.image" 2>&1
expect_text "$work/before.image" "slot 1 address=1 kind=device type=0 groups=1,6 scenes=0:180"

# 2. The recall again; the gateway stops while device 1 is read.
mkfifo "$work/commands"
exec 4<>"$work/commands"
connect_steps 20000 >&4
printf 'select DALI Lights\nclick ButtonRecallScenes\n' >&4
OSMER_AUTOMATION=- timeout 300 "$etshost" run "$work/project.db" --bus "$bus" --trace \
  <"$work/commands" >"$work/lost.out" 2>"$work/lost.err" &
host=$!
if waitfor 120000 has_line "$work/lost.out" "LOG Node 1 - Recall groups and scenes"; then
  kill "$(cat "$work/bus/gateway.pid")"
  started=$(now_ms)
  waitfor 150000 has_line "$work/lost.out" "LOG $lost" || fail "no line for the lost gateway"
  echo "the lost gateway was told $(($(now_ms) - started)) ms after it stopped"
else
  fail "the recall did not reach device 1"
fi
printf 'dump LabelMode\ndump LedConnect\nclick Button35\n' >&4
waitfor 30000 gone "$host" || fail "etshost still runs 30 s after O.K."
wait "$host"
rc=$?
exec 4>&-
[ $rc -eq 0 ] || fail "etshost run exited $rc"
"$repo/scripts/knx-bus.sh" stop "$work/bus"

"$etshost" show "$work/project.db" image >"$work/after.image" 2>&1
if ! cmp -s "$work/before.image" "$work/after.image"; then
  fail "the project changed:"
  diff "$work/before.image" "$work/after.image"
fi
[ "$(grep -cxF "LOG $lost" "$work/lost.out")" -eq 1 ] || fail "not exactly one line for the lost gateway"
expect_none "$work/lost.out" "LOG Node 1 - Failed"
expect_none "$work/lost.out" "LOG Recall groups and scenes process is complete"
expect_none "$work/lost.out" "LOG Node 2 - Recall groups and scenes"
expect_text "$work/lost.out" "DUMP LabelMode visible=1 enabled=1 caption=Mode: Offline"
expect_text "$work/lost.out" "DUMP LedConnect visible=1 enabled=1 caption= text=red"
expect_text "$work/lost.out" "RunUi returned S_OK"
echo "the log of the second run from the recall on:"
sed -n '/^LOG Node 0 - Recall groups and scenes/,$p' "$work/lost.out" | grep '^LOG\|^DUMP'
echo "project before and after:"
cat "$work/after.image"

e2e_finish "knx lost gateway" "$work/build.out" "$work/lost.out" "$work/lost.err" \
  "$work/bus/gateway.log" "$work/bus/knxd.log"
