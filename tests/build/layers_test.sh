#!/usr/bin/env bash
# The layer rules of cmake/OsmerLibrary.cmake on a small project of their own: a library sees the
# headers of the libraries it uses and nothing else, a listed folder that is missing stops the
# configure, and a target that puts the source root on its include path is refused.
#   layers_test.sh CMAKE_MODULE_DIR
set -euo pipefail
module_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# base/ holds Base.h; top/ includes it. $1: how top declares itself; $2: extra top-level lines.
make_project() {
  local dir=$work/$3
  mkdir -p "$dir/base" "$dir/top"
  cat > "$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(layers CXX)
list(APPEND CMAKE_MODULE_PATH "$module_dir")
include(OsmerLibrary)
osmer_add_folder(base)
osmer_add_folder(top)
$2
osmer_check_layers(\${PROJECT_SOURCE_DIR})
CMAKE
  echo 'osmer_library(base STATIC SOURCES Base.cpp)' > "$dir/base/CMakeLists.txt"
  echo 'inline int Base() { return 1; }' > "$dir/base/Base.h"
  printf '#include "base/Base.h"\nint BaseToo() { return Base(); }\n' > "$dir/base/Base.cpp"
  echo "$1" > "$dir/top/CMakeLists.txt"
  printf '#include "base/Base.h"\nint Top() { return Base(); }\n' > "$dir/top/Top.cpp"
  echo "$dir"
}
configure() { cmake -S "$1" -B "$1/build" >"$1/configure.log" 2>&1; }
build() { cmake --build "$1/build" >"$1/build.log" 2>&1; }

# A library that names the library it includes builds.
dir=$(make_project 'osmer_library(top STATIC SOURCES Top.cpp USES base)' '' uses)
configure "$dir" || fail "configure with USES: $(cat "$dir/configure.log")"
build "$dir" || fail "build with USES: $(cat "$dir/build.log")"

# The same include without naming the library does not compile.
dir=$(make_project 'osmer_library(top STATIC SOURCES Top.cpp)' '' unnamed)
configure "$dir" || fail "configure without USES: $(cat "$dir/configure.log")"
if build "$dir"; then fail "top included base/Base.h without using base"; fi
grep -q "base/Base.h" "$dir/build.log" || fail "the build failed for another reason"

# A folder listed in the build that does not exist is an error, not skipped.
dir=$(make_project 'osmer_library(top STATIC SOURCES Top.cpp USES base)' 'osmer_add_folder(gone)' missing)
if configure "$dir"; then fail "a missing folder was skipped"; fi
grep -q "gone" "$dir/configure.log" || fail "the error does not name the missing folder"

# A folder given to osmer_library that does not exist is an error too.
dir=$(make_project 'osmer_library(top STATIC SOURCES Top.cpp FOLDERS top nowhere USES base)' '' folders)
if configure "$dir"; then fail "a missing library folder was accepted"; fi
grep -q "nowhere" "$dir/configure.log" || fail "the error does not name the missing folder"

# Putting the whole source root on the include path is refused.
dir=$(make_project 'osmer_library(top STATIC SOURCES Top.cpp)
target_include_directories(top PRIVATE ${CMAKE_SOURCE_DIR})' '' root)
if configure "$dir"; then fail "a target including the source root was accepted"; fi
grep -q "whole source root" "$dir/configure.log" || fail "the error does not say why"

echo "layers: all rules hold"
