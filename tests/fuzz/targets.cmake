# Every fuzz target: NAME_fuzz.cpp here, its seeds in corpus/NAME, and the
# libraries of the main build it links. The main build replays each corpus
# under its sanitizers as a test; the fuzz build (-DKORVEX_FUZZ=ON) links
# each target with libFuzzer. bench/fuzz_all.sh also gives each its longest
# input.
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
korvex_fuzz_target(qz7_frames korvex_qz7)
korvex_fuzz_target(key_record korvex_keytools)
korvex_fuzz_target(key_list korvex_keytools korvex_fakes)
korvex_fuzz_target(s_key korvex_qz7 korvex_features korvex_fakes)
korvex_fuzz_target(dsz_command korvex_dsz korvex_app)
korvex_fuzz_target(secure_handoff korvex_features korvex_fakes korvex_qz7)
korvex_fuzz_target(qz7_call korvex_qz7)
