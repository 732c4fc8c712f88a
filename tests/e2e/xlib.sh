# The real window under a real X server, for the end-to-end scripts that click it: sourced after
# lib.sh and e2e_start. Starts Xvfb (on a free display it picks itself) and openbox, stopped on
# exit; finds windows; clicks controls at their places from the control table (osmer_control_map)
# and the buttons of the real message boxes; takes screenshots; follows the window's log
# (OSMER_LOG).
# shellcheck shell=bash disable=SC2154  # work, control_map and shots are set by the sourcing script

x_pids=
e2e_extra_cleanup() {
  # shellcheck disable=SC2086  # one argument per process id
  [ -n "$x_pids" ] && kill $x_pids 2>/dev/null
  x_extra_cleanup
}
x_extra_cleanup() { :; }

# x_start: DISPLAY set to a new Xvfb with openbox managing it; the tool's log goes to
# $work/osmer.log.
x_start() {
  unset QT_QPA_PLATFORM
  export XDG_RUNTIME_DIR=$work/run OSMER_LOG=$work/osmer.log
  exec 3>"$work/display"
  # -noreset: without it the server resets when its last client leaves (the readiness probe
  # below), and a window manager connecting during the reset finds no display.
  Xvfb -displayfd 3 -noreset -screen 0 1024x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  x_pids="$!"
  exec 3>&-
  waitfor 10000 test -s "$work/display" || { cat "$work/xvfb.log"; echo "FAIL: no X server"; exit 1; }
  # The number is complete with its line end.
  waitfor 10000 grep -q '^[0-9][0-9]*$' "$work/display" || { echo "FAIL: no display number"; exit 1; }
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
  waitfor 10000 x_server_up || { cat "$work/xvfb.log"; echo "FAIL: X server $DISPLAY not answering"; exit 1; }
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  x_pids="$! $x_pids"
  waitfor 20000 x_wm_up || { cat "$work/openbox.log"; echo "FAIL: no window manager"; exit 1; }
  "$control_map" >"$work/controls"
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  step=0
}
x_server_up() { xdpyinfo >/dev/null 2>&1; }
x_wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# at NAME: the centre of the control NAME, in the window's coordinates.
at() {
  awk -v n="$1" '$1 == n { print int($2 + $4 / 2), int($3 + $5 / 2); f = 1 } END { exit !f }' \
    "$work/controls"
}
shot() {  # NAME [DOC]: a picture of the whole screen, numbered in the order taken; with DOC also
  # the window alone as docs/DOC.png shows it (SHOTS_DIR/docs/DOC.png)
  step=$((step + 1))
  import -window root "$shots/$(printf '%02d' $step)-$1.png"
  if [ -n "${2:-}" ]; then
    mkdir -p "$shots/docs"
    import -window "$window" "$shots/docs/$2.png"
  fi
}
# find_window TITLE SECONDS: the id of a visible window with exactly this title.
find_window() {
  timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
click_control() {  # NAME [CLICKS]: in $window
  local xy
  xy=$(at "$1") || { fail "no control $1"; return; }
  # shellcheck disable=SC2086  # x and y
  xdotool mousemove --window "$window" $xy click --repeat "${2:-1}" --delay 60 1
}
# answer_box BUTTON: waits for the "Caution" box, photographs it and clicks its button with the
# mouse. The buttons sit at the box's bottom right, the second 52 px from the right edge and the
# first 86 px left of it (the toolkit's box layout at the window's font).
answer_box() {
  local box x
  box=$(find_window Caution 20) || true
  [ -n "$box" ] || { fail "no box for $1"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$box")"
  case $1 in
    OK | Yes) x=$((WIDTH - 138)) ;;
    *) x=$((WIDTH - 52)) ;;
  esac
  shot "box-$1"
  xdotool mousemove --window "$box" $x $((HEIGHT - 24)) click 1
  waitfor 5000 box_gone "$box" || fail "the box stayed after $1"
}
box_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
logged() { has_line "$work/osmer.log" "$1"; }
wait_log() {  # TEXT MS
  waitfor "$2" logged "$1" || fail "no log line '$1' in $2 ms"
}
# The tree's rows: "DALI Lights", its devices, "DALI Groups", its groups (13 px each at the
# window's font, below the tree's frame).
tree_row() {  # ROW [CLICKS]: clicks on the label of that row
  local left top
  read -r left top <<<"$(awk '$1 == "TreeView1" { print $2, $3 }' "$work/controls")"
  xdotool mousemove --window "$window" $((left + 70)) $((top + 2 + 13 * $1 + 6)) \
    click --repeat "${2:-1}" --delay 60 1
}
# ping_start NAME / ping_stop NAME: the window manager's ping timed in between; ping_stop prints
# the figures and leaves the longest wait in $ping_max.
ping_start() {
  rm -f "$work/ping.$1.stop"
  WM_PING_STOP=$work/ping.$1.stop "$wm_ping" "$window" 600 50 >"$work/ping.$1" &
  eval "ping_pid_$1=$!"
}
ping_stop() {
  touch "$work/ping.$1.stop"
  eval "wait \$ping_pid_$1"
  ping_max=$(sed -n 's/.*max_ms=\([0-9]*\).*/\1/p' "$work/ping.$1")
  echo "window manager ping, $1: $(cat "$work/ping.$1")"
}
# white_at X Y: the window's pixel there is white (a grid's empty cell, where the window would
# otherwise show its own colour): how the script sees that a panel has opened or closed.
white_at() { import -window "$window" -crop "1x1+$1+$2" txt:- 2>/dev/null | grep -q '#FFFFFF'; }
not_white_at() { ! white_at "$@"; }
# colour_of NAME HEX: the centre of the control NAME is painted in HEX (as RRGGBB): a shape's
# colour as the person sees it.
colour_of() {
  local xy
  xy=$(at "$1") || return 1
  import -window "$window" -crop "1x1+${xy% *}+${xy#* }" -depth 8 txt:- 2>/dev/null | grep -q "#$2 "
}
# text_in NAME: the control NAME shows something (its area holds more than one colour): a label
# whose text the tool has just set.
text_in() {
  local l t w h
  read -r l t w h <<<"$(awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' "$work/controls")"
  [ "$(import -window "$window" -crop "${w}x${h}+$l+$t" -format %k info: 2>/dev/null)" -gt 1 ]
}
