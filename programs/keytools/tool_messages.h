// What the key tools tell their user: lines on standard error, which the
// terminal shows on its screen while they run (standard input and output
// are the serial line then and are left alone).
#pragma once

#include <string_view>

namespace korvex::keytools {

// Writes `line` and a line end to standard error.
void say(std::string_view line);

}  // namespace korvex::keytools
