# Build switches for the robustness checks; included before any target exists
# so that the tool's own code is instrumented too.
#
#   TORVANE_SANITIZE  everything (tool, library, tests) with AddressSanitizer
#                     and UndefinedBehaviorSanitizer; any finding aborts.
#   TORVANE_FUZZ      the libFuzzer targets (clang only), with the same
#                     sanitizers and coverage instrumentation of the library.
option(TORVANE_SANITIZE "Build everything with ASan and UBSan" OFF)
option(TORVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(TORVANE_SANITIZE OR TORVANE_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TORVANE_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  # Fuzzing wants speed and the library's own assertions both.
  add_compile_options(-fsanitize=fuzzer-no-link -O2 -UNDEBUG
                      -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/coverage_ignorelist.txt)
endif()
