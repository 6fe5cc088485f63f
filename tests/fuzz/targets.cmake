# Every fuzz target: NAME_fuzz.cpp here, its seeds in corpus/NAME, and the
# libraries it links. Read by the main build, which replays each corpus under
# its sanitizers as a test, and by the fuzz build in project/, which links
# each target with libFuzzer.
korvex_fuzz_target(receive korvex_features korvex_fakes)
korvex_fuzz_target(hayes_commands korvex_host)
korvex_fuzz_target(dial_string korvex_host)
korvex_fuzz_target(telnet korvex_host)
korvex_fuzz_target(phonebook korvex_host)
korvex_fuzz_target(host_options korvex_host)
korvex_fuzz_target(dos_paths korvex_host korvex_fakes)
korvex_fuzz_target(config_record korvex_app korvex_fakes)
korvex_fuzz_target(seed_file korvex_app korvex_fakes)
korvex_fuzz_target(input_decoder korvex_host)
korvex_fuzz_target(script korvex_features korvex_fakes)
korvex_fuzz_target(directory_file korvex_features korvex_fakes)
korvex_fuzz_target(document_viewer korvex_features korvex_fakes)
