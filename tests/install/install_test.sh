#!/usr/bin/env bash
# The installed programs, from a staging root (DESTDIR) and nothing of the build tree: the layout,
# the versions, a new project, a short commissioning run of the real tool through the module that
# the installed etshost registers by itself, and the project and report of what the run stored.
#   install_test.sh BUILD_DIR VERSION TOOL_FOLDER
set -u
build=$1 version=$2 folder=$3
work=$(mktemp -d /tmp/osmer-install-XXXXXX)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_line() {  # FILE TEXT
  grep -qF -- "$2" "$1" || fail "missing '$2' in $(basename "$1")"
}

DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
usr=$work/root/usr
baggage="$usr/lib/osmer/common/EIBA sc/Baggage/$folder"

for f in bin/etshost bin/Osmer lib/osmer/libVandrel.so lib/osmer/libplatform.so \
  share/osmer/lines/mixed-10.json share/man/man1/etshost.1.gz share/man/man1/Osmer.1.gz \
  share/man/man5/osmer-line.5.gz share/applications/osmer.desktop \
  share/mime/packages/osmer.xml share/icons/hicolor/scalable/apps/osmer.svg \
  share/doc/osmer/README.md share/doc/osmer/docs/automation.md share/doc/osmer/examples/demo.osm; do
  [ -e "$usr/$f" ] || fail "not installed: /usr/$f"
done
[ -x "$baggage/Osmer" ] || fail "the tool is not in its baggage folder"
[ "$(readlink -f "$usr/bin/Osmer")" = "$(readlink -f "$baggage/Osmer")" ] ||
  fail "/usr/bin/Osmer is not the tool of the baggage folder"
grep -qF "Exec=etshost --desktop run %f" "$usr/share/applications/osmer.desktop" || fail "desktop entry"
desktop-file-validate "$usr/share/applications/osmer.desktop" || fail "desktop entry not valid"
xmllint --noout "$usr/share/mime/packages/osmer.xml" || fail "MIME type file not valid XML"
# The manual pages format without a warning; the simulated gateway on a knxd bus has one where
# it is built.
pages="man1/etshost.1.gz man1/Osmer.1.gz man5/osmer-line.5.gz"
[ -e "$usr/bin/dali-gateway-sim" ] && pages="$pages man1/dali-gateway-sim.1.gz"
for page in $pages; do
  [ -e "$usr/share/man/$page" ] || { fail "not installed: /usr/share/man/$page"; continue; }
  warnings=$(zcat "$usr/share/man/$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
grep -qF 'pattern="*.osmer"' "$usr/share/mime/packages/osmer.xml" || fail "MIME glob"
# The programs find their libraries relative to themselves, never in the build tree.
for f in "$usr/bin/etshost" "$usr/lib/osmer/libVandrel.so" "$baggage/Osmer"; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$(cd "$build" && pwd)"; then
    fail "$(basename "$f") has a run path into the build tree"
  fi
done

# A fresh user: own registry (none yet), own channel, no COMMONPROGRAMFILES, no build folder on
# the path, working in a folder of its own.
mkdir -p "$work/home" "$work/site" && mkdir -m 700 "$work/run"
# The sanitizers' settings pass through, so a sanitizer build is checked as the other tests are.
run_user() {
  (cd "$work/site" && env -i PATH="$usr/bin:/usr/bin:/bin" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" OSMER_PIPE="$work/run/piping" \
    QT_QPA_PLATFORM=offscreen ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} ${LSAN_OPTIONS+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    "$@")
}

[ "$(run_user etshost --version)" = "etshost $version" ] || fail "etshost --version"
[ "$(run_user Osmer --version)" = "Osmer $version" ] || fail "Osmer --version"

run_user etshost new site.osmer >"$work/new.out" 2>&1 || fail "etshost new"
expect_line "$work/new.out" "created site.osmer: KNX-DALI Gateway 1.1.1"

demo=$usr/share/doc/osmer/examples/demo.osm
# A short session of the real tool on the installed demo line: connect, New Initialization of its
# four new gear (each taken into the empty project), O.K. The end-to-end tests cover Detect, the
# device operations and the groups and scenes; here the installed programs have to work together.
cat >"$work/commission.osm" <<'SCRIPT'
waitload
click DALI_Plug
waitlog Conected 10000
answer OK
answer Yes
answer Yes
answer Yes
answer Yes
click Reset
waitlog Search process is complete 120000
click Button35
SCRIPT
line=$usr/share/osmer/lines/demo.json
run_user env OSMER_AUTOMATION="$work/commission.osm" timeout 200 etshost run site.osmer \
  --line "$line" --trace >"$work/run1.out" 2>"$work/run1.err"
rc=$?
[ $rc -eq 0 ] || fail "first etshost run exited $rc"
grep -F "ERROR" "$work/run1.out" && fail "driver error in the first run"
expect_line "$work/run1.out" "registered $usr/lib/osmer/libVandrel.so in $work/home/.config/osmer/com-registry"
expect_line "$work/run1.err" "Started $baggage/Osmer"
expect_line "$work/run1.out" "LOG Conected"
expect_line "$work/run1.out" "LOG Search process is complete"
expect_line "$work/run1.out" "RunUi returned S_OK"
expect_line "$work/run1.out" "simulated gateway: 4 gear"

# What the run stored: the four gear with the short addresses 0 to 3.
run_user etshost show site.osmer image >"$work/show.out" 2>&1 || fail "etshost show"
for a in 0 1 2 3; do
  grep -qE "^slot [0-9]+ address=$a kind=device " "$work/show.out" || fail "no device $a in the project"
done

run_user etshost report site.osmer >"$work/report.txt" 2>&1 || fail "etshost report"
expect_line "$work/report.txt" "Individual address: 1.1.1"
# The New Initialization found the four gear of the line, one an emergency unit.
expect_line "$work/report.txt" "Devices (4)"
expect_line "$work/report.txt" "Emergency units (1)"
run_user etshost report site.osmer -o site.csv >/dev/null 2>&1 || fail "etshost report -o site.csv"
expect_line "$work/site/site.csv" "gateway,site.osmer,KNX-DALI Gateway,1.1.1,yes,Yes"
grep -qE '^device,[0-9]+,0,DALI Balast \(A[0-9]+\),' "$work/site/site.csv" ||
  fail "no device row in site.csv"

# Registered once: the second run finds the module in the registry (a short session: connect,
# O.K.).
printf 'waitload\nclick DALI_Plug\nwaitlog Conected 10000\nclick Button35\n' >"$work/short.osm"
run_user env OSMER_AUTOMATION="$work/short.osm" timeout 90 etshost run site.osmer \
  >"$work/run2.out" 2>"$work/run2.err" || fail "second etshost run"
grep -qF "registered" "$work/run2.out" && fail "the second run registered the module again"
expect_line "$work/run2.out" "RunUi returned S_OK"

# COMMONPROGRAMFILES set by the user wins over the installed folder.
run_user env COMMONPROGRAMFILES="$work/elsewhere" OSMER_AUTOMATION="$demo" timeout 30 \
  etshost run site.osmer >"$work/run3.out" 2>"$work/run3.err"
expect_line "$work/run3.err" "Failed to start $work/elsewhere/EIBA sc/Baggage/$folder/Osmer"

if [ $failures -ne 0 ]; then
  for f in new.out run1.out run1.err show.out run2.out run2.err report.txt run3.out run3.err; do
    echo "--- $f"; cat "$work/$f" 2>/dev/null
  done
  exit 1
fi
echo "installed programs: all checks passed"
