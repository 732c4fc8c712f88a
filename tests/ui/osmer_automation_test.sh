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
exit "$fail"
