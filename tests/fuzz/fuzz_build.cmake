# Compiler options of the fuzz build: the main build configured with
# -DKORVEX_FUZZ=ON and clang++ (bench/fuzz_all.sh does it), so that the fuzz
# targets link the very libraries the program is made of.
#
# KORVEX_FUZZ_SANITIZE=OFF (the default) builds for speed: optimised, with
# libFuzzer's coverage counters and nothing else. ON adds AddressSanitizer
# (with LeakSanitizer) and UndefinedBehaviorSanitizer: the short run of the
# test command, and for looking into a finding.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz build needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
endif()
if(KORVEX_SANITIZE)
  message(FATAL_ERROR "The fuzz build has its own sanitizers: KORVEX_FUZZ_SANITIZE=ON")
endif()
option(KORVEX_FUZZ_SANITIZE "Fuzz targets with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Comparison tracing lets libFuzzer solve magic values in branches. Here it
# halves the speed of most targets and reaches no code the seeds do not, so
# it is off unless asked for.
option(KORVEX_FUZZ_TRACE_CMP "Trace comparisons for libFuzzer" OFF)

add_compile_options(-gline-tables-only -fno-omit-frame-pointer)
if(KORVEX_FUZZ_SANITIZE)
  add_compile_options(-O1 -fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
else()
  add_compile_options(-O2 -fsanitize=fuzzer-no-link)
endif()
if(NOT KORVEX_FUZZ_TRACE_CMP)
  add_compile_options(-fno-sanitize-coverage=trace-cmp)
endif()
