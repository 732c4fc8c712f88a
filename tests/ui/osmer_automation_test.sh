#!/usr/bin/env bash
# Runs the Osmer program under the automation driver, without a display and without a plugin (the
# channel cannot be opened), from a file and from standard input.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export OSMER_PIPE="$dir/absent/piping"
fail=0

expect() {  # expect OUTPUT LINE
  if ! grep -qxF -- "$2" <<<"$1"; then
    echo "missing line: $2"
    fail=1
  fi
}

cat >"$dir/offline.txt" <<'SCRIPT'
# no plugin: connect fails, the LED is refused, Cancel closes at once
dump LabelMode
click DALI_Plug
waitlog Connect error 5000
answer OK
click On_KNX
click Button36
SCRIPT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM OSMER_AUTOMATION="$dir/offline.txt" \
  timeout 60 "$exe" 2>/dev/null)
rc=$?
[ "$rc" -eq 0 ] || { echo "offline script: exit code $rc"; fail=1; }
expect "$out" "DUMP LabelMode visible=1 enabled=1 caption=Mode : Offline text= top=8 left=128"
expect "$out" "LOG Conecting..."
expect "$out" "LOG Fail"
expect "$out" "LOG Connect error"
expect "$out" "BOX Caution: Please connect first to bus -> OK"

out=$(printf 'click Button19\nwaitlog Conected\ndump DALI_Plug\nclick NoSuchControl\nclose\n' |
  env -u DISPLAY -u WAYLAND_DISPLAY OSMER_AUTOMATION=- timeout 60 "$exe" 2>/dev/null)
rc=$?
[ "$rc" -eq 1 ] || { echo "failing script: exit code $rc, expected 1"; fail=1; }
expect "$out" "DUMP DALI_Plug visible=1 enabled=1 caption=Disconnect text= top=4 left=8"
expect "$out" "ERROR 4: no control 'NoSuchControl'"
if grep -q 'Save changes' <<<"$out"; then echo "ran past the failed command"; fail=1; fi

[ "$fail" -eq 0 ] || { echo "--- output:"; echo "$out"; }

# The driver's ends: after the window has closed the rest is not run and the program ends (a
# hang shows as exit code 124); a source that gives no lines, or a line that is none, is an
# ERROR with its line number and exit code 1.
printf 'close\nwait 100000\nclick NoSuchControl\n' >"$dir/close-wait.txt"
printf 'click Button36\nwaitlog never 100000\n' >"$dir/cancel-waitlog.txt"
printf 'wait 1\nwaitlog TEXT -5\n' >"$dir/negative.txt"
: >"$dir/empty.txt"
mkdir "$dir/folder"
# source|stdin file|exit code|line expected (empty: no ERROR line at all)
while IFS='|' read -r source input code line; do
  [ -n "$source" ] || continue
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY OSMER_AUTOMATION="$source" timeout 30 "$exe" \
    <"${input:-/dev/null}" 2>/dev/null)
  rc=$?
  if [ "$rc" -ne "$code" ]; then
    echo "$source: exit code $rc, expected $code"
    fail=1
  fi
  if [ -n "$line" ]; then
    expect "$out" "$line"
  elif grep -q '^ERROR' <<<"$out"; then
    echo "$source: unexpected $(grep '^ERROR' <<<"$out")"
    fail=1
  fi
done <<CASES
$dir/close-wait.txt||0|
$dir/cancel-waitlog.txt||0|
-|$dir/close-wait.txt|0|
$dir/negative.txt||1|ERROR 2: expected: waitlog TEXT [MS] (MS from 0 to 2147483647)
$dir/folder||1|ERROR 1: cannot read the automation file '$dir/folder': it is a folder
/dev/zero||1|ERROR 1: line holds a zero byte: not a text line
-|/dev/zero|1|ERROR 1: line holds a zero byte: not a text line
$dir/empty.txt||1|ERROR 1: the automation file '$dir/empty.txt' gives no lines
-|$dir/empty.txt|1|ERROR 1: standard input gives no lines
$dir/absent.txt||1|ERROR 0: cannot read the automation file '$dir/absent.txt': No such file or directory
CASES
exit "$fail"
