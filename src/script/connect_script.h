// The connect script of a directory entry: KORVX + the entry's number in
// three digits + .SPT (KORVX007.SPT for entry 7), run from the current
// directory right after the call to that entry has connected.
#pragma once

#include <string>

#include "terminal/terminal_context.h"

namespace korvex::script {

// "KORVX" + the number zero-padded to at least three digits, of which the
// first three are kept, + ".SPT".
std::string connect_script_name(int entry);

// Runs the entry's connect script when the file is there; an entry number
// below 1 (nothing connected) has none. True when a script ran.
bool run_connect_script(terminal::TerminalContext& t, int entry);

}  // namespace korvex::script
