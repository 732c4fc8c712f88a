# Shared set-up of the end-to-end scripts, sourced after the script has set `etshost` and `module`:
# a private work folder with its own registry and channel, the plugin module registered, the
# project file, the checks that count failures, and waits for an event with a deadline.
#   . "$(dirname "$0")/lib.sh"
# shellcheck shell=bash disable=SC2154  # etshost and module are set by the sourcing script

# e2e_start NAME: a fresh work folder /tmp/osmer-NAME-XXXXXX in $work, removed on exit together
# with every background job; the registry and the channel live in it, so parallel runs never meet.
# A script that owns more (a bus, mounts, process groups) defines e2e_extra_cleanup before exit.
e2e_start() {
  work=$(mktemp -d "/tmp/osmer-$1-XXXXXX")
  trap e2e_cleanup EXIT
  export COM_REGISTRY=$work/registry OSMER_PIPE=$work/run/piping QT_QPA_PLATFORM=offscreen
  unset COMMONPROGRAMFILES DISPLAY WAYLAND_DISPLAY
  mkdir -m 700 "$work/run"
  failures=0
}
e2e_extra_cleanup() { :; }
e2e_cleanup() {
  e2e_extra_cleanup
  # shellcheck disable=SC2046  # one argument per job id
  kill -9 $(jobs -p) 2>/dev/null
  rm -rf "$work"
}

# Without the module in the registry or a project file no case can run: stop at once.
register_module() {
  "$etshost" register "$module" >/dev/null || { echo "FAIL: register"; exit 1; }
}
create_project() {  # [FILE], $work/project.db by default
  "$etshost" new "${1:-$work/project.db}" >/dev/null || { echo "FAIL: new"; exit 1; }
}

# The steps every driver script starts with: the tool's window up, the plug clicked, connected.
connect_steps() {  # [DEADLINE_MS]
  printf 'waitload\nclick DALI_Plug\nwaitlog Conected %s\n' "${1:-10000}"
}

# run_host SECONDS SCRIPT OUT ERR ARGS...: etshost runs $work/project.db with the driver SCRIPT,
# killed after SECONDS; an exit code other than 0 is a failure.
run_host() {
  local seconds=$1 script=$2 out=$3 err=$4
  shift 4
  OSMER_AUTOMATION=$script timeout "$seconds" "$etshost" run "$work/project.db" "$@" >"$out" 2>"$err"
  local rc=$?
  [ $rc -eq 0 ] || fail "etshost run exited $rc"
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_text() {  # FILE TEXT: TEXT anywhere in the file
  grep -qF -- "$2" "$1" || fail "missing '$2' in $(basename "$1")"
}
expect_line() {  # FILE LINE: a whole line of the file
  grep -qxF -- "$2" "$1" || fail "missing '$2' in $(basename "$1")"
}
expect_start() {  # FILE TEXT: a line that starts with TEXT
  awk -v t="$2" 'index($0, t) == 1 { found = 1 } END { exit !found }' "$1" ||
    fail "no line '$2...' in $(basename "$1")"
}
expect_count() {  # FILE LINE MIN: at least MIN whole lines
  local n
  n=$(grep -cxF -- "$2" "$1")
  [ "$n" -ge "$3" ] || fail "'$2' $n times in $(basename "$1"), wanted at least $3"
}
expect_none() {  # FILE TEXT: TEXT nowhere in the file
  grep -qF -- "$2" "$1" && fail "unexpected '$2' in $(basename "$1")"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# waitfor DEADLINE_MS COMMAND...: runs COMMAND every 20 ms until it succeeds; false at the deadline.
waitfor() {
  local until=$(($(now_ms) + $1))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$until" ] || return 1
    sleep 0.02
  done
}
has_line() { grep -qF -- "$2" "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# e2e_finish NAME FILE...: with failures, shows each FILE (those there) and exits 1; otherwise
# says that all checks passed.
e2e_finish() {
  local name=$1 f
  shift
  if [ "$failures" -ne 0 ]; then
    for f in "$@"; do
      [ -f "$f" ] && { echo "--- ${f#"$work"/}"; cat "$f"; }
    done
    exit 1
  fi
  echo "$name: all checks passed"
}
