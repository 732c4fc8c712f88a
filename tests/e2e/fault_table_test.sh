#!/usr/bin/env bash
# The fault table: etshost, the plugin module and the real Osmer (offscreen, under its automation
# driver) against the simulated gateway, one case per fault. Every case starts from a new project
# and waits for events (a line in a log, a process gone, a file there) with a deadline.
#   fault_table_test.sh ETSHOST MODULE LINES_DIR
# Cases that need a tmpfs (the full disk; the read-only file as root) are skipped with a message
# when the test does not run as root.
set -u
etshost=$1 module=$2 lines=$3
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
mounts=()
groups=()
e2e_extra_cleanup() {
  for g in "${groups[@]}"; do kill -9 -- "-$g" 2>/dev/null; done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null; done
}
e2e_start faults
export XDG_RUNTIME_DIR=$work/run
register_module

# A case fails as a whole: its failures are counted once, when the case ends.
case_failed=0
fail() { echo "  FAIL: $*"; case_failed=1; }
journal_or_gone() { [ -e "$1" ] || gone "$2"; }
integrity_ok() {
  [ "$(sqlite3 "$1" 'PRAGMA integrity_check' 2>&1)" = ok ] || fail "integrity_check: $(sqlite3 "$1" 'PRAGMA integrity_check' 2>&1 | head -n 2)"
}
# A project holding slot 0 after the run: the run was kept whole.
stored_slot0() { "$etshost" show "$1" image 2>/dev/null | grep -q '^slot 0 '; }
# The host in a process group of its own (the tool started by its plugin belongs to it).
start_host() {  # OUT ERR PROJECT [LINE]
  setsid "$etshost" run "$3" --line "${4:-$lines/mixed-10.json}" >"$1" 2>"$2" &
  host=$!
  groups+=("$host")
}
tool_of() { pgrep -P "$1" | head -n 1; }
new_project() { rm -f "$1"; "$etshost" new "$1" >/dev/null; }

# The installer's session: connect, add a node, O.K.
{
  connect_steps
  cat <<'SCRIPT'
click AddNode
click NodeSel_OK
click Button35
SCRIPT
} >"$work/save.osm"
# Connected and then idle (the case acts from outside).
{
  connect_steps
  cat <<'SCRIPT'
wait 60000
SCRIPT
} >"$work/idle.osm"

case_tool_killed() {
  local d=$work/tool-killed
  mkdir -p "$d"
  new_project "$d/p.db"
  local before
  before=$(sha256sum <"$d/p.db")
  OSMER_AUTOMATION=$work/idle.osm start_host "$d/out" "$d/err" "$d/p.db"
  waitfor 15000 has_line "$d/out" "LOG Conected" || { fail "the tool did not connect"; return; }
  kill -9 "$(tool_of "$host")"
  waitfor 5000 gone "$host" || { fail "etshost still running 5 s after the tool was killed"; return; }
  wait "$host"
  local rc=$?
  # Nothing stored: exit 3, not a success.
  [ $rc -eq 3 ] || fail "etshost exit code $rc, wanted 3"
  expect_text "$d/out" "RunUi returned S_FALSE"
  expect_text "$d/out" "the run ended without Finish: nothing stored"
  [ "$(sha256sum <"$d/p.db")" = "$before" ] || fail "the project changed"
}

case_host_killed() {
  local d=$work/host-killed
  mkdir -p "$d"
  new_project "$d/p.db"
  mkfifo "$d/commands"
  exec 4<>"$d/commands"
  printf 'waitload\nclick DALI_Plug\nwaitlog Conected 10000\n' >&4
  OSMER_AUTOMATION=- start_host "$d/out" "$d/err" "$d/p.db" <"$d/commands"
  waitfor 15000 has_line "$d/out" "LOG Conected" || { fail "the tool did not connect"; exec 4>&-; return; }
  local tool
  tool=$(tool_of "$host")
  kill -9 "$host"
  wait "$host" 2>/dev/null
  waitfor 5000 gone "$host" || fail "etshost did not die"
  # The tool's next exchange is the save of an edit: it must notice the lost channel and say so,
  # and then end when the installer leaves without saving.
  printf 'click AddNode\nclick NodeSel_OK\nanswer OK\nclick Button35\nanswer No\nclose\n' >&4
  waitfor 10000 gone "$tool" || fail "the tool still runs 10 s after its host was killed"
  exec 4>&-
  expect_text "$d/out" "LOG Save failed, block not written: 482"
  expect_text "$d/out" "BOX Caution: The changes could not be written: they did not reach the project. Please try again. -> OK"
  integrity_ok "$d/p.db"
}

# kill -9 of the host during the save, at three points: the tool starts writing its blocks, the
# host's commit has made its journal, the host is about to commit. Old or new, never torn.
case_kill_during_save() {
  local point
  for point in "saving" "journal" "commit"; do
    local d=$work/kill-$point
    mkdir -p "$d"
    new_project "$d/p.db"
    local before
    before=$(sha256sum <"$d/p.db")
    OSMER_AUTOMATION=$work/save.osm start_host "$d/out" "$d/err" "$d/p.db"
    local event_ok=0
    case $point in
      saving) waitfor 20000 has_line "$d/out" "LOG Saving data..." && event_ok=1 ;;
      journal)
        # The journal lives from the projection's first write to the end of the commit; a save
        # quicker than the poll is told, not failed.
        waitfor 20000 journal_or_gone "$d/p.db-journal" "$host" && event_ok=1
        [ -e "$d/p.db-journal" ] || echo "  journal: the save ended before the poll saw its journal"
        ;;
      commit) waitfor 20000 has_line "$d/out" "RunUi returned" && event_ok=1 ;;
    esac
    kill -9 "$host" 2>/dev/null
    kill -9 -- "-$host" 2>/dev/null
    wait "$host" 2>/dev/null
    [ $event_ok -eq 1 ] || fail "$point: the event did not come"
    integrity_ok "$d/p.db"
    if [ "$(sha256sum <"$d/p.db")" = "$before" ]; then
      echo "  $point: old"
    elif stored_slot0 "$d/p.db"; then
      echo "  $point: new"
    else
      fail "$point: neither old nor new"
    fi
  done
}

# A small tmpfs of the case's own; tracked so that every exit path unmounts it.
small_disk() {  # DIR SIZE
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2" tmpfs "$1" || return 1
  mounts+=("$1")
}

case_disk_full() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "  skipped: not root, no tmpfs can be mounted"
    return
  fi
  local d=$work/disk-full
  small_disk "$d" 600k || { fail "mount"; return; }
  new_project "$work/full.db"
  cp "$work/full.db" "$d/p.db"
  local free=$(($(stat -f -c '%a * %S' "$d")))
  head -c $((free - 16 * 1024)) /dev/zero >"$d/filler" 2>/dev/null
  local before
  before=$(sha256sum <"$d/p.db")
  OSMER_AUTOMATION=$work/save.osm timeout 60 "$etshost" run "$d/p.db" \
    --line "$lines/mixed-10.json" >"$work/full.out" 2>"$work/full.err"
  local rc=$?
  rm -f "$d/filler"
  integrity_ok "$d/p.db"
  if [ $rc -eq 0 ]; then
    stored_slot0 "$d/p.db" || fail "exit 0 but the run is not in the project"
    echo "  the run fitted: complete"
  else
    [ $rc -eq 1 ] || fail "exit code $rc"
    has_line "$work/full.err" "nothing of this run was stored, the project is as it was before it" ||
      has_line "$work/full.err" "the project cannot be written" ||
      fail "no message on what was kept in full.err"
    [ "$(sha256sum <"$d/p.db")" = "$before" ] || fail "the project changed"
    echo "  $(grep -o "the project's changes could not be kept: [^;]*" "$work/full.err")"
  fi
  umount -l "$d" && unset 'mounts[-1]'
}

# Refused before the tool starts: a message, exit 1, no LOG line of the tool, the file unchanged.
refused() {  # PROJECT TEXT NAME
  local before
  before=$(sha256sum <"$1")
  OSMER_AUTOMATION=$work/save.osm timeout 30 "$etshost" run "$1" \
    --line "$lines/mixed-10.json" >"$work/$3.out" 2>"$work/$3.err"
  local rc=$?
  [ $rc -eq 1 ] || fail "exit code $rc"
  expect_text "$work/$3.err" "$2"
  ! grep -q '^LOG ' "$work/$3.out" || fail "the tool was started"
  [ "$(sha256sum <"$1")" = "$before" ] || fail "the project changed"
  echo "  $(head -n 1 "$work/$3.err")"
}

case_read_only() {
  local d=$work/read-only
  if [ "$(id -u)" -eq 0 ]; then
    small_disk "$d" 400k || { fail "mount"; return; }
    new_project "$d/p.db"
    mount -o remount,ro "$d" || { fail "remount read-only"; return; }
  else
    mkdir -p "$d"
    new_project "$d/p.db"
    chmod 0444 "$d/p.db"
  fi
  refused "$d/p.db" "the project is read-only" read-only
}

case_damaged() {
  new_project "$work/damaged.db"
  # Page 21 (of 41) overwritten with text: the parameters' pages are there.
  yes 'not a page of the project' | head -c 4096 |
    dd of="$work/damaged.db" bs=4096 seek=20 conv=notrunc status=none
  refused "$work/damaged.db" "the project is damaged" damaged
}

# A gateway that does not pass the frames on: its answers come back at once (the lost ETS link).
# The tool connects; the first gateway frame of an operation (a device's maximum level) comes back
# too fast, and the tool says so, disconnects and connects again.
case_gateway_silent() {
  local d=$work/silent
  mkdir -p "$d"
  new_project "$d/p.db"
  cat >"$d/line.json" <<'LINE'
{"gateway": {"latencyMs": 160}, "faults": {"lostEtsLink": true},
 "gear": [{"randomAddress": "0x05A311", "shortAddress": 0}]}
LINE
  {
    connect_steps
    cat <<'SCRIPT'
click On_KNX
click AddNode
click NodeSel_OK
select DALI Lights/0
click Button5
waitlog ETS connection lost. Re-Connecting 20000
waitlog Re-Conecting... 20000
waitlog Conected 20000
click Button35
SCRIPT
  } >"$d/script.osm"
  OSMER_AUTOMATION=$d/script.osm timeout 90 "$etshost" run "$d/p.db" --line "$d/line.json" \
    >"$d/out" 2>"$d/err"
  local rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  expect_text "$d/out" "LOG Conected"
  expect_text "$d/out" "LOG ETS connection lost. Re-Connecting"
  expect_text "$d/out" "LOG Re-Conecting..."
  expect_text "$d/out" "RunUi returned S_OK"
}

# name|function
while IFS='|' read -r name fn; do
  [ -n "$name" ] || continue
  echo "$name"
  case_failed=0
  "$fn"
  if [ $case_failed -ne 0 ]; then
    failures=$((failures + 1))
    for f in "$work"/*.out "$work"/*.err "$work"/*/out "$work"/*/err; do
      [ -s "$f" ] && { echo "  --- $f"; tail -n 15 "$f" | sed 's/^/  /'; }
    done
  fi
done <<'CASES'
tool killed mid-run|case_tool_killed
host killed mid-run|case_host_killed
kill -9 during the save|case_kill_during_save
disk full|case_disk_full
read-only project|case_read_only
damaged project|case_damaged
gateway silent|case_gateway_silent
CASES

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "fault table: all cases passed"
