// What a companion program tells its user: lines on standard error, which
// the terminal shows on its screen while the program runs (standard input
// and output are the serial line then and are left alone).
#pragma once

#include <string_view>

namespace korvex::companion {

// Writes `line` and a line end (CR LF) to standard error.
void say(std::string_view line);

}  // namespace korvex::companion
