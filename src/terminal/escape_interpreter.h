// The ANSI/VT100-subset interpreter of the terminal, which also recognises
// the in-band voice commands ESC [ n V.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_context.h"

namespace korvex::terminal {

// Acts on one complete sequence (ESC first, the final character last) at the
// BIOS cursor, then empties the sequence and puts `CursorPos` and the BIOS
// cursor where the sequence left them. Cursor reports and identification
// answers go to the line paced. An empty sequence does nothing.
void interpret_escape(TerminalContext& t, std::string& sequence, uint8_t final_char,
                      int16_t& escape_state);

}  // namespace korvex::terminal
