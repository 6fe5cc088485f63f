# Every fuzz target: NAME_fuzz.cpp here, its seeds in corpus/NAME, and the
# libraries it links. Read by the main build, which replays each corpus under
# its sanitizers as a test, and by the fuzz build in project/, which links
# each target with libFuzzer.
korvex_fuzz_target(receive korvex_features korvex_fakes)
