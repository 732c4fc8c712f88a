#!/usr/bin/env bash
# The tree as a subdirectory of another project: it configures with its own paths, its libraries
# build into the including project's build folder and are used from there, its warnings (and
# -Werror) stay on its own targets, and it builds neither its tests nor its benchmarks nor forces
# a build type unless asked.
#   subproject_test.sh SOURCE_ROOT
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/outer"
cat > "$work/outer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(outer CXX)
set(CMAKE_CXX_STANDARD 20)
add_subdirectory("$root" osmer)
add_executable(outer Outer.cpp)
target_link_libraries(outer PRIVATE osmer_link)
CMAKE
# The unused variable would stop the build if the tree's -Werror reached the including project.
cat > "$work/outer/Outer.cpp" <<'CPP'
#include "tool/link/DaliCommands.h"
int main() {
  int unused;
  return tool::cmd::QueryDeviceType(5).d2() == 153 ? 0 : 1;
}
CPP

build=$work/build
cmake -S "$work/outer" -B "$build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DOSMER_WERROR=ON \
  >"$work/configure.log" 2>&1 || fail "configure as a subproject: $(cat "$work/configure.log")"
cmake --build "$build" -j 2 --target outer >"$work/build.log" 2>&1 ||
  fail "build as a subproject: $(cat "$work/build.log")"
"$build/outer" || fail "the including program got the wrong frame from the command table"

[ -d "$build/osmer/include-roots/osmer_link" ] || fail "the include roots are not in the tree's build folder"
grep -q '^OSMER_BUILD_TESTS:BOOL=OFF$' "$build/CMakeCache.txt" || fail "the tests are built by default"
grep -q '^OSMER_BUILD_BENCH:BOOL=OFF$' "$build/CMakeCache.txt" || fail "the benchmarks are built by default"
if grep -q '^CMAKE_BUILD_TYPE:STRING=.' "$build/CMakeCache.txt"; then
  fail "the tree chose the including project's build type"
fi

# Each compile command, its source first: "FILE<TAB>COMMAND".
awk '/"command":/ { c = $0 } /"file":/ { f = $0; sub(/^ *"file": *"/, "", f); sub(/".*/, "", f)
                                         print f "\t" c }' "$build/compile_commands.json" \
  > "$work/commands"
tree=$(grep -c "^$root/tool/link/" "$work/commands") || fail "no compile command of the tree"
outer=$(grep -c "^$work/outer/" "$work/commands") || fail "no compile command of the outer program"
for flag in -Wall -Wextra -Werror; do
  [ "$(grep "^$root/tool/link/" "$work/commands" | grep -c -- " $flag ")" = "$tree" ] ||
    fail "a source of the tree was compiled without $flag"
  if grep "^$work/outer/" "$work/commands" | grep -q -- " $flag "; then
    fail "the tree's $flag reached the including project"
  fi
done
echo "subproject: the tree configures and builds inside another project"
