// The ANSI/VT100-subset interpreter of the terminal, which also recognises
// the in-band voice commands ESC [ n V.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/receive_request.h"
#include "terminal/terminal_context.h"

namespace korvex::terminal {

// Acts on one complete sequence (ESC first, the final character last) at the
// BIOS cursor, then puts `CursorPos` and the BIOS cursor where the sequence
// left them. What the sequence asks of the caller (a voice command, a cursor
// report or identification answer to send) is left in `request`, which is
// otherwise untouched. An empty sequence does nothing. (The caller empties
// its escape buffer afterwards.)
void interpret_escape(TerminalContext& t, std::string_view sequence, uint8_t final_char,
                      int16_t& escape_state, ReceiveRequest& request);

}  // namespace korvex::terminal
