# OSMER_SANITIZE=ON builds everything, tests included, with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any report ends the program with an error, so a test that provokes
# one fails. Used by the `sanitize` preset, in a build folder of its own.
option(OSMER_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(OSMER_SANITIZE)
  set(_osmer_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
  add_compile_options(${_osmer_sanitizers})
  add_link_options(${_osmer_sanitizers})
endif()
