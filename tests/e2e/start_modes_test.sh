#!/usr/bin/env bash
# etshost's commands in every way it is started: from a terminal, from a script without one (no
# display, a good display as a batch job under Xvfb has, a display that is gone, one that refuses
# the connection, one that takes it and never answers), and the desktop entry's way (its own Exec
# line) on each of those displays. For each: the exit code the manual gives, the message on stderr,
# a box only from the desktop on a display that answers (on top, closed with the mouse), and a
# bounded time; no crash. Then a second run from the desktop while the tool's window of the first
# is open (the refusal on top of it), and a display that goes while the box is up.
#   start_modes_test.sh ETSHOST MODULE FAKE_OSMER TOOL_FOLDER DESKTOP_ENTRY SILENT_DISPLAY SHOTS_DIR
set -u
etshost=$1 module=$2 fake_osmer=$3 tool_folder=$4 entry=$5 silent_display=$6 shots=$7
control_map=true  # no control of the tool's window is clicked here
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=xlib.sh
. "$(dirname "$0")/xlib.sh"
e2e_start start-modes
x_start
good=$DISPLAY
export HOME=$work/home
mkdir -p "$HOME"
log=$HOME/.local/state/osmer/etshost.log
limit_ms=10000  # no case may take longer (the silent display costs the desktop way 3 s)

register_module
project=$work/site.osmer
create_project "$project"
# The stand-in tool in a baggage folder of its own: the runs finish, go away, fail or hold on.
mkdir -p "$work/common/EIBA sc/Baggage/$tool_folder"
ln -s "$fake_osmer" "$work/common/EIBA sc/Baggage/$tool_folder/Osmer"
export COMMONPROGRAMFILES=$work/common FAKE_OSMER_REPORT=/dev/null

# The desktop entry's own command, as the desktop runs it for a project file.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
desktop_option=${exec_line#etshost }
desktop_option=${desktop_option% run %f}
case $desktop_option in
  --*) ;;
  *) echo "FAIL: the desktop entry runs '$exec_line', not 'etshost OPTION run %f'"; exit 1 ;;
esac

# A display number nobody serves, a TCP display that refuses, one that never answers.
n=${good#:}
gone=:$((n + 40))
while [ -e "/tmp/.X11-unix/X${gone#:}" ]; do gone=:$((${gone#:} + 1)); done
port=57
while (exec 3<>"/dev/tcp/127.0.0.1/$((6000 + port))") 2>/dev/null; do port=$((port + 1)); done
refusing=localhost:$port
mkfifo "$work/silent.in"
"$silent_display" <"$work/silent.in" >"$work/silent.out" &
exec 4>"$work/silent.in"
waitfor 5000 test -s "$work/silent.out" || { echo "FAIL: no silent display"; exit 1; }
silent=$(head -n 1 "$work/silent.out")

box_window() { xdotool search --onlyvisible --name '^etshost$' 2>/dev/null | head -n 1; }
box_up() { [ -n "$(box_window)" ]; }
# on_top WINDOW: the window manager keeps it above the others and stacks it last.
on_top() {
  local top
  xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || return 1
  top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*, //; s/.*# //')
  [ "$((top))" -eq "$(($1))" ]
}
click_ok() {  # WINDOW: the box's one button sits at its bottom right
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH - 50)) $((HEIGHT - 24)) click 1
}

printf '%-20s %-14s %-5s %-4s %7s  %s\n' "start" "command" "exit" "box" "ms" "stderr" >"$work/table"
# one MODE CASE WANT_EXIT TEXT ARGS...: runs etshost ARGS started in MODE; a box is wanted when
# the desktop way meets a failure on a display that answers.
one() {
  local mode=$1 name=$2 want=$3 text=$4
  shift 4
  local display='' desktop='' terminal='' wantbox=no
  case $mode in
    terminal) display=$good terminal=yes ;;
    no-terminal) ;;
    display-good) display=$good ;;
    display-gone) display=$gone ;;
    display-refusing) display=$refusing ;;
    display-silent) display=$silent ;;
    desktop) display=$good desktop=$desktop_option ;;
    desktop-gone) display=$gone desktop=$desktop_option ;;
    desktop-refusing) display=$refusing desktop=$desktop_option ;;
    desktop-silent) display=$silent desktop=$desktop_option ;;
  esac
  [ "$mode" = desktop ] && [ "$want" -ne 0 ] && wantbox=yes
  local out=$work/$mode.$name.out err=$work/$mode.$name.err start pid rc box=no w
  local -a run=(env -u DISPLAY)
  [ -n "$display" ] && run=(env DISPLAY="$display")
  # shellcheck disable=SC2206  # the desktop entry's option, one word
  [ -n "$desktop" ] && run+=("$etshost" $desktop "$@") || run+=("$etshost" "$@")
  rm -f "$log"
  start=$(now_ms)
  if [ -n "$terminal" ]; then
    # A terminal of its own: stdin, stdout and stderr on a pseudo-terminal.
    timeout 20 script -qefc "$(printf '%q ' "${run[@]}")" /dev/null </dev/null >"$out" 2>&1 &
    pid=$!
    err=$out
  else
    timeout 20 "${run[@]}" </dev/null >"$out" 2>"$err" &
    pid=$!
  fi
  while kill -0 "$pid" 2>/dev/null; do
    w=$(box_window)
    if [ -n "$w" ]; then
      box=yes
      on_top "$w" || fail "$mode $name: the box is not on top"
      shot "$mode-$name"
      click_ok "$w"
      waitfor 5000 box_gone "$w" || fail "$mode $name: the box stayed after OK"
    fi
    sleep 0.05
  done
  wait "$pid"
  rc=$?
  local ms=$(($(now_ms) - start))
  printf '%-20s %-14s %-5s %-4s %7d  %s\n' "$mode" "$name" "$rc" "$box" "$ms" \
    "$(grep -m 1 -v '^QStandardPaths' "$err" | cut -c1-90)" >>"$work/table"
  [ "$rc" -eq "$want" ] || fail "$mode $name: exit $rc, wanted $want"
  [ "$box" = "$wantbox" ] || fail "$mode $name: box $box, wanted $wantbox"
  [ "$ms" -le "$limit_ms" ] || fail "$mode $name: $ms ms"
  [ -z "$text" ] || expect_text "$err" "$text"
  # Everything written on stderr is kept in the log file the box names.
  if [ "$box" = yes ]; then
    [ -f "$log" ] || fail "$mode $name: no log file $log"
    [ -z "$text" ] || expect_text "$log" "$text"
  fi
}

modes="terminal no-terminal display-good display-gone display-refusing display-silent desktop
  desktop-gone desktop-refusing desktop-silent"
for mode in $modes; do
  one "$mode" show-missing 1 "missing.osmer: cannot be opened" show "$work/missing.osmer"
  one "$mode" report-usage 2 "unknown report format 'pdf'" report "$project" --format pdf
  one "$mode" show 0 "" show "$project" blocks
  FAKE_OSMER_MODE=quit one "$mode" run-no-finish 3 "" run "$project"
  FAKE_OSMER_EXIT=1 one "$mode" run-tool-failed 4 "the tool ended with exit code 1" run "$project"
done
# A second run while a first one holds the project.
FAKE_OSMER_HOLD_MS=120000 FAKE_OSMER_PID=$work/holder.pid "$etshost" run "$project" \
  >"$work/holder.out" 2>&1 &
holder=$!
waitfor 10000 test -s "$work/holder.pid" || fail "the first run's tool never started"
for mode in $modes; do
  one "$mode" run-second 1 "in use by another run or program (database is locked)" run "$project"
done
kill "$(cat "$work/holder.pid")" 2>/dev/null
wait "$holder"
echo "first run, its tool gone: exit $?"

# The desktop's double-click on a project whose tool window is open from a first run: the refusal
# stands above that window. The first run is the real tool of the build tree, driven through its
# standard input.
if [ -e "$(dirname "$etshost")/../common/EIBA sc/Baggage/$tool_folder/Osmer" ]; then
  mkfifo "$work/driver"
  (unset COMMONPROGRAMFILES; OSMER_AUTOMATION=- exec "$etshost" run "$project" \
    <"$work/driver" >"$work/first.out" 2>"$work/first.err") &
  first=$!
  exec 5>"$work/driver"
  echo waitload >&5
  window=$(find_window "Orvel. Sitra" 30)
  if [ -z "$window" ]; then
    fail "no tool window"
  else
    xdotool windowactivate --sync "$window" 2>/dev/null
    shot tool-open
    rm -f "$log"
    # shellcheck disable=SC2086  # the desktop entry's option, one word
    "$etshost" $desktop_option run "$project" </dev/null >"$work/second.out" 2>"$work/second.err" &
    second=$!
    waitfor 10000 box_up || fail "no box for the second run"
    w=$(box_window)
    if [ -n "$w" ]; then
      on_top "$w" || fail "the second run's box is under the tool's window"
      shot second-run-refused
      click_ok "$w"
    fi
    wait "$second"
    rc=$?
    [ "$rc" -eq 1 ] || fail "the second run exited $rc, wanted 1"
    expect_text "$work/second.err" "in use by another run or program (database is locked)"
  fi
  echo close >&5
  exec 5>&-
  wait "$first"
  rc=$?
  [ "$rc" -eq 0 ] || fail "the first run exited $rc"
else
  echo "no Osmer in the build tree's baggage folder: the second run over the tool's window is not tried"
fi

# The display goes while the box is up: etshost still ends with the command's own exit code.
exec 3>"$work/display2"
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp >"$work/xvfb2.log" 2>&1 &
xvfb2=$!
exec 3>&-
waitfor 10000 grep -q '^[0-9][0-9]*$' "$work/display2" || fail "no second X server"
second_display=:$(head -n 1 "$work/display2")
start=$(now_ms)
DISPLAY=$second_display timeout 20 "$etshost" "$desktop_option" report "$project" --format pdf \
  </dev/null >"$work/gone.out" 2>"$work/gone.err" &
pid=$!
DISPLAY=$second_display waitfor 10000 box_up || fail "no box on the second display"
kill "$xvfb2"
wait "$pid"
rc=$?
printf '%-20s %-14s %-5s %-4s %7d  %s\n' "desktop-display-dies" report-usage "$rc" yes \
  "$(($(now_ms) - start))" "$(head -n 1 "$work/gone.err")" >>"$work/table"
[ "$rc" -eq 2 ] || fail "the display went while the box was up: exit $rc, wanted 2"

cat "$work/table"
e2e_finish "start modes" "$work/holder.out" "$work/first.err" "$work/second.err" "$work/gone.err"
