// Terminal test scripts: one command per line, bytes pushed in and the state
// expected out, so that a new case is a line or two rather than a function.
//
//   at R,C               terminal and BIOS cursor to the 1-based cell
//   attr 0x1F            TextAttr
//   region T,B           scroll region rows T..B (1-based)
//   state N              EscapeState
//   fill "x"             rows 1-24 filled with the character in attribute 7
//   push "\e[6n"         bytes from the line, then receive_step until drained
//   ?cursor R,C          ?attr 0x0E          ?state 1          ?region T,B
//   ?sent "..."          bytes sent to the line since the last ?sent
//   ?returned "..."      what the steps of the last push returned, joined
//   ?text R,C "..."      screen characters from the cell on
//   ?blank R,C N 0x07    N cells from the cell on (running across rows) are
//                        spaces in the attribute
//   ?attrs R,C N 0x17    N cells from the cell on have the attribute
//   ?history "..."       the receive history ends with the text
//   ?voice "a|b"         the voice calls so far, joined by "|"
//   ?transfers N         transfer driver runs so far
//   ?elapsed A..B        virtual milliseconds since the script started
//
// Strings take \e, \r, \n, \t, \\, \" and \xHH.
#pragma once

#include <string>

#include "unit/terminal/terminal_rig.h"

namespace korvex::terminal {

// Runs the script on the rig; every mismatch is a test failure naming the line.
void run_terminal_script(TerminalRig& rig, const std::string& script);

}  // namespace korvex::terminal
