#!/usr/bin/env bash
# Where the project's warnings come from (cmake/OsmerBuildFlags.cmake): every library and program
# of the project gets -Wall -Wextra through the osmer_warnings target, -Werror only with
# OSMER_WERROR, which the ci, sanitize and fuzz presets set and a plain configure does not; the
# test command and the CI entry build with the ci preset; a project that includes this one keeps
# its own flags.
#   flags_test.sh SOURCE_ROOT BUILD_DIR   (BUILD_DIR: the build this test belongs to)
set -euo pipefail
root=$1
this_build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Prints the compile command of each source whose path matches the regular expression $2, from
# compile_commands.json $1, one line each (CMake writes "command" before "file" in each entry).
commands_of() {
  awk -v want="$2" '
    /"command":/ { c = $0; sub(/^ *"command": *"/, "", c); sub(/",? *$/, "", c) }
    /"file":/ { f = $0; sub(/^ *"file": *"/, "", f); sub(/".*/, "", f); if (f ~ want) print c }
  ' "$1"
}
# Fails unless every line of standard input has (has_all) or lacks (has_none) the flag $1.
has_all() { local n=0; while IFS= read -r line; do
  n=$((n + 1)); [[ " $line " == *" $1 "* ]] || fail "$2: $1 missing in: ${line:0:200}"; done
  [ "$n" -gt 0 ] || fail "$2: no compile commands"; }
has_none() { while IFS= read -r line; do
  [[ " $line " != *" $1 "* ]] || fail "$2: $1 in: ${line:0:200}"; done; }

# ---- A small project of the module's own: a library, a program, a warning in each --------------
small=$work/small
mkdir -p "$small/lib" "$small/app"
cat > "$small/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(flags CXX)
list(APPEND CMAKE_MODULE_PATH "$root/cmake")
include(OsmerLibrary)
osmer_add_folder(lib)
osmer_add_folder(app)
osmer_link_build_flags(\${PROJECT_SOURCE_DIR})
CMAKE
echo 'osmer_library(lib STATIC SOURCES Lib.cpp)' > "$small/lib/CMakeLists.txt"
printf 'int Lib(int unused) { return 1; }\n' > "$small/lib/Lib.cpp"
printf 'add_executable(app App.cpp)\ntarget_link_libraries(app PRIVATE lib)\n' \
  > "$small/app/CMakeLists.txt"
printf 'int Lib(int);\nint main() { int unused; return Lib(0); }\n' \
  > "$small/app/App.cpp"

configure_small() {  # $1: build folder, then cache settings
  local dir=$1
  shift
  cmake -S "$small" -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$dir.log" 2>&1 ||
    fail "configure of the small project: $(cat "$dir.log")"
}
configure_small "$work/plain"
commands_of "$work/plain/compile_commands.json" . | has_all -Wall "library and program"
commands_of "$work/plain/compile_commands.json" . | has_all -Wextra "library and program"
commands_of "$work/plain/compile_commands.json" . | has_none -Werror "without OSMER_WERROR"
cmake --build "$work/plain" >"$work/plain-build.log" 2>&1 ||
  fail "warnings stopped a build without OSMER_WERROR: $(cat "$work/plain-build.log")"
grep -q "unused-parameter" "$work/plain-build.log" || fail "the library's warning was not shown"
grep -q "unused-variable" "$work/plain-build.log" || fail "the program's warning was not shown"

configure_small "$work/werror" -DOSMER_WERROR=ON
if cmake --build "$work/werror" --target lib >"$work/werror-lib.log" 2>&1; then
  fail "a warning in a library did not stop the build with OSMER_WERROR"
fi
sed -i 's/int unused)/int)/' "$small/lib/Lib.cpp"
if cmake --build "$work/werror" >"$work/werror-app.log" 2>&1; then
  fail "a warning in a program did not stop the build with OSMER_WERROR"
fi
grep -q "unused-variable" "$work/werror-app.log" || fail "the program failed for another reason"

# ---- The presets: -Werror exactly where CI builds ----------------------------------------------
configure_preset() {  # $1: preset; configures it into a folder of its own
  local dir=$work/preset-$1
  (cd "$root" && cmake --preset "$1" -B "$dir" >"$dir.log" 2>&1) ||
    fail "configure of preset $1: $(cat "$dir.log")"
  commands_of "$dir/compile_commands.json" "^$root/" > "$dir.commands"
}
for preset in default ci sanitize fuzz; do configure_preset $preset; done
has_none -Werror "preset default" < "$work/preset-default.commands"
has_all -Wall "preset default" < "$work/preset-default.commands"
has_all -Werror "preset ci" < "$work/preset-ci.commands"
has_all -Werror "preset sanitize" < "$work/preset-sanitize.commands"
has_all -fsanitize=address,undefined "preset sanitize" < "$work/preset-sanitize.commands"
grep -q -- "-fsanitize=address,undefined" "$work/preset-sanitize/build.ninja" ||
  fail "preset sanitize: the programs do not link the sanitizers"
has_all -Werror "preset fuzz" < "$work/preset-fuzz.commands"
has_all -fsanitize=address,undefined,fuzzer-no-link "preset fuzz" < "$work/preset-fuzz.commands"

# ---- The test command and the CI entry choose the ci preset ------------------------------------
# scripts/test.sh and scripts/build.sh in a copy of the tree's scripts, with cmake and ctest
# replaced by a recorder and the other steps skipped.
mkdir -p "$work/tree/scripts" "$work/tree/.ci" "$work/bin"
cp "$root/scripts/test.sh" "$root/scripts/build.sh" "$work/tree/scripts/"
cp "$root/.ci/run" "$work/tree/.ci/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/setup.sh"
cp "$work/tree/scripts/setup.sh" "$work/tree/scripts/format.sh"
printf '#!/bin/sh\necho "$(basename "$0") $*" >> "%s"\n' "$work/calls" > "$work/bin/cmake"
cp "$work/bin/cmake" "$work/bin/ctest"
chmod +x "$work"/tree/scripts/*.sh "$work/tree/.ci/run" "$work/bin/cmake" "$work/bin/ctest"
run_tests() {  # $1: the value of CI (empty: unset); prints the configure call
  rm -f "$work/calls"
  (export PATH="$work/bin:$PATH" OSMER_SKIP_TIDY=1 OSMER_SKIP_SANITIZE=1 OSMER_SKIP_FUZZ=1
   unset CI BUILD_DIR
   if [ -n "$1" ]; then CI=$1 "$work/tree/.ci/run"; else "$work/tree/scripts/test.sh"; fi) \
    >"$work/run.log" 2>&1 || fail "the test command failed: $(cat "$work/run.log")"
  grep '^cmake --preset' "$work/calls" || fail "the test command configured nothing"
}
[ "$(run_tests true)" = "cmake --preset ci" ] || fail "CI=true does not build the ci preset"
[ "$(run_tests '')" = "cmake --preset default" ] || fail "without CI the test command builds ci"

# ---- This very build: under CI it was made with warnings as errors -----------------------------
if [ -n "${CI:-}" ]; then
  grep -q '^OSMER_WERROR:BOOL=ON$' "$this_build/CMakeCache.txt" ||
    fail "CI is set but $this_build was configured without OSMER_WERROR"
  commands_of "$this_build/compile_commands.json" "^$root/" | has_all -Werror "this build"
fi

echo "flags: warnings from the target, -Werror from the presets"
