# The compile and link flags of the project's own code, held by two targets that each target of
# the project links privately, not by directory-wide options: osmer_library() links them into
# every library, osmer_link_build_flags() (cmake/OsmerLibrary.cmake) into every other library,
# program and test at the end of the configure. A project that adds this tree as a subdirectory
# gets none of them on its own targets.
#
#   osmer_warnings         -Wall -Wextra; -Werror with OSMER_WERROR, which the presets ci,
#                          sanitize and fuzz set (a plain configure leaves it off, so a newer
#                          compiler's new warning never stops a user's build)
#   osmer_instrumentation  AddressSanitizer and UndefinedBehaviorSanitizer (OSMER_SANITIZE, the
#                          sanitize preset), or those with the fuzzer's coverage (OSMER_BUILD_FUZZ,
#                          the fuzz preset), at compile and at link time
include_guard(GLOBAL)

option(OSMER_WERROR "Treat warnings as errors (set by the ci, sanitize and fuzz presets)" OFF)
# Everything, tests included, with the sanitizers; any report ends the program with an error, so
# a test that provokes one fails. Used by the `sanitize` preset, in a build folder of its own.
option(OSMER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(osmer_warnings INTERFACE)
target_compile_options(osmer_warnings INTERFACE -Wall -Wextra)
if(OSMER_WERROR)
  target_compile_options(osmer_warnings INTERFACE -Werror)
endif()

add_library(osmer_instrumentation INTERFACE)
if(OSMER_SANITIZE)
  set(_osmer_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
  target_compile_options(osmer_instrumentation INTERFACE ${_osmer_sanitizers})
  target_link_options(osmer_instrumentation INTERFACE ${_osmer_sanitizers})
endif()
# The libFuzzer targets (clang only): every library is built with the sanitizers and the fuzzer's
# coverage; the targets in fuzz/ link the fuzzer's driver themselves.
if(OSMER_BUILD_FUZZ)
  target_compile_options(osmer_instrumentation INTERFACE
                         -fsanitize=address,undefined,fuzzer-no-link
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                         # clang 14 cannot place the function check's prologue data on the
                         # split parts of a coroutine (the runner's sequences): "Cannot
                         # represent a difference across sections". The check goes; the others
                         # stay.
                         -fno-sanitize=function)
  target_link_options(osmer_instrumentation INTERFACE -fsanitize=address,undefined)
endif()
