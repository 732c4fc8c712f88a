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

# x_start [SCREEN]: DISPLAY set to a new Xvfb (a screen of SCREEN pixels, 1024x800 by default)
# with openbox managing it; the tool's log goes to $work/osmer.log. The window runs at the scale
# factor $x_scale (QT_SCALE_FACTOR, 1 when unset), as a desktop sets it.
x_scale=${QT_SCALE_FACTOR:-1}
x_start() {
  unset QT_QPA_PLATFORM
  export XDG_RUNTIME_DIR=$work/run OSMER_LOG=$work/osmer.log
  exec 3>"$work/display"
  # -noreset: without it the server resets when its last client leaves (the readiness probe
  # below), and a window manager connecting during the reset finds no display.
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1024x800}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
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
  # The designed window until map_controls has seen the real one.
  "$control_map" "$(px 648)" "$(px 736)" "$x_scale" >"$work/controls"
  mkdir -p "$shots"
  rm -f "$shots"/*.png
  step=0
}
x_server_up() { xdpyinfo >/dev/null 2>&1; }
x_wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# px N: N pixels of the window's layout in the screen's pixels, at the window's scale.
px() { awk -v n="$1" -v s="$x_scale" 'BEGIN { printf "%d", n * s + 0.5 }'; }
# window_geometry: X Y WIDTH HEIGHT of the window (its client area, in the screen's pixels).
window_geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}
# window_settled: the window keeps its size and place for half a second (the window manager
# has framed and placed it, the window has placed itself for that frame).
window_settled() {
  local a b
  a=$(window_geometry)
  sleep 0.5
  b=$(window_geometry)
  [ "$a" = "$b" ]
}
# map_controls: where every control of the window lies now, for the window's present size
# ($work/controls, read by at, click_control, tree_row ...).
map_controls() {
  local x y w h
  waitfor 10000 window_settled || fail "the window does not settle"
  read -r x y w h <<<"$(window_geometry)"
  "$control_map" "$w" "$h" "$x_scale" >"$work/controls"
}
# window_on_screen: the window with its frame lies inside the screen.
window_on_screen() {
  local x y w h l r t b sw sh
  read -r x y w h <<<"$(window_geometry)"
  read -r l r t b <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')"
  read -r sw sh <<<"$(xdpyinfo | sed -n 's/ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')"
  [ "$((x - ${l:-0}))" -ge 0 ] && [ "$((y - ${t:-0}))" -ge 0 ] &&
    [ "$((x + w + ${r:-0}))" -le "$sw" ] && [ "$((y + h + ${b:-0}))" -le "$sh" ]
}
# window_allows ACTION...: the window manager offers these actions for the window
# (_NET_WM_ALLOWED_ACTIONS, e.g. MAXIMIZE_HORZ, MINIMIZE, RESIZE).
window_allows() {
  local actions a
  actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
  for a in "$@"; do
    case $actions in *"_NET_WM_ACTION_$a"*) ;; *) return 1 ;; esac
  done
}
# window_maximized: the window manager shows the window maximized.
window_maximized() {
  xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT
}
# title_double_click: a double click on the window's title bar (the window manager maximizes or
# restores the window).
title_double_click() {
  local x y w h l r t b
  read -r x y w h <<<"$(window_geometry)"
  read -r l r t b <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,/ /g')"
  xdotool mousemove $((x + w / 3)) $((y - ${t:-20} / 2)) click --repeat 2 --delay 80 1
}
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
# open_window WHAT ARG...: `etshost run ARG...` in the background (host_pid, stopped with the X
# server), and its Osmer window in $window; without one the test ends, WHAT naming it.
open_window() {
  local what=$1
  shift
  "$etshost" run "$@" >"$work/host.out" 2>"$work/host.err" &
  host_pid=$!
  x_pids="$x_pids $host_pid"
  window=$(find_window "Orvel. Sitra" 30)
  [ -n "$window" ] || { fail "no Osmer window"; e2e_finish "$what" "$work/host.out" "$work/host.err"; }
}
# looks_enabled NAME: the control draws its text dark, as an enabled control does (a disabled
# one draws it grey): while a sequence holds the line the window disables what would act on it,
# and a person waits until the button can be pressed again.
looks_enabled() {
  local l t w h darkest
  read -r l t w h <<<"$(awk -v n="$1" '$1 == n { print $2, $3, $4, $5 }' "$work/controls")"
  darkest=$(import -window "$window" -crop "${w}x${h}+$l+$t" -colorspace gray \
    -format '%[fx:int(100*minima)]' info: 2>/dev/null) || return 1
  [ -n "$darkest" ] && [ "$darkest" -lt 40 ]
}
click_control() {  # NAME [CLICKS]: in $window, once it can be pressed
  local xy
  xy=$(at "$1") || { fail "no control $1"; return; }
  [ "$1" = ButtonCancelOperation ] || waitfor 120000 looks_enabled "$1" ||
    fail "$1 stayed disabled"
  # shellcheck disable=SC2086  # x and y
  xdotool mousemove --window "$window" $xy click --repeat "${2:-1}" --delay 60 1
}
# answer_box BUTTON [FROM_RIGHT]: waits for the "Caution" box, photographs it and clicks its
# button with the mouse. The buttons sit in a row at the box's bottom right, the last one 52 px
# from the right edge and each 86 px left of the next (the toolkit's box layout at the window's
# font). FROM_RIGHT: the button's place counted from the right, 0 the last; by default the first
# of two (OK, Yes) or the second (Cancel, No). In "Yes", "Yes to all", "No", "No to all" the
# places are 3, 2, 1, 0; in "Yes", "No", "Cancel" 2, 1, 0.
answer_box() {
  local box x from WIDTH HEIGHT X Y SCREEN WINDOW
  box=$(find_window Caution 20) || true
  [ -n "$box" ] || { fail "no box for $1"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$box")"
  case $1 in
    OK | Yes) from=${2:-1} ;;
    *) from=${2:-0} ;;
  esac
  x=$((WIDTH - $(px $((52 + 86 * from)))))
  shot "box-$1"
  xdotool mousemove --window "$box" $x $((HEIGHT - $(px 24))) click 1
  waitfor 5000 box_gone "$box" || fail "the box stayed after $1"
}
# box_key KEY: waits for the "Caution" box and answers it with a key (Return, Escape) or closes it
# through the window manager (alt+F4, what its close button does).
box_key() {
  local box
  box=$(find_window Caution 20) || true
  [ -n "$box" ] || { fail "no box for $1"; return 1; }
  shot "box-$1"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key --clearmodifiers "$1"
  waitfor 5000 box_gone "$box" || fail "the box stayed after $1"
}
box_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
logged() { has_line "$work/osmer.log" "$1"; }
# log_count TEXT: how many lines of the log are TEXT.
log_count() { grep -cxF -- "$1" "$work/osmer.log" 2>/dev/null || true; }
# more_lines TEXT N: the log holds more than N lines that are TEXT.
more_lines() { [ "$(log_count "$1")" -gt "$2" ]; }

wait_log() {  # TEXT MS
  waitfor "$2" logged "$1" || fail "no log line '$1' in $2 ms"
}
# The tree's rows: "DALI Lights", its devices, "DALI Groups", its groups (13 px each at the
# window's font, below the tree's frame).
tree_row() {  # ROW [CLICKS]: clicks on the label of that row, once the tree takes clicks
  local left top
  waitfor 120000 looks_enabled TreeView1 || fail "the tree stayed disabled"
  read -r left top <<<"$(awk '$1 == "TreeView1" { print $2, $3 }' "$work/controls")"
  xdotool mousemove --window "$window" $((left + $(px 70))) $((top + $(px $((2 + 13 * $1 + 6))))) \
    click --repeat "${2:-1}" --delay 60 1
}
# matrix_cell NODE GROUP: a click on that cell of the group matrix (its node column and header row
# as the control table sizes them).
matrix_cell() {
  local left top node column row
  read -r left top <<<"$(awk '$1 == "GridGrupos" { print $2, $3 }' "$work/controls")"
  read -r node column row <<<"$(awk '$1 == "GridGruposCells" { print $2, $3, $4 }' "$work/controls")"
  xdotool mousemove --window "$window" \
    $((left + $(px $((1 + node + $2 * column + column / 2))))) \
    $((top + $(px $((1 + row + $1 * row + row / 2))))) click 1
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
