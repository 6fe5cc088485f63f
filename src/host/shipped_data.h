// Where the files shipped with korvex are (data/ of the source tree:
// WELCOME.ZNQ, VOXMURE.DOC): next to the binary in a build (the build copies
// data/ to build/data), or in share/korvex beside the bin/ of an install.
#pragma once

#include <string>

namespace korvex::host {

// For the program at `exe_path`: its directory + "/data" when that is a
// directory, else its directory's parent + "/share/korvex" when that is one,
// else empty.
std::string shipped_data_dir_for(const std::string& exe_path);

// The directory of the running program (/proc/self/exe); empty when it
// cannot be found.
std::string install_dir();

// shipped_data_dir_for() of the running program; empty when it cannot be
// found.
std::string shipped_data_dir();

}  // namespace korvex::host
