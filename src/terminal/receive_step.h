// The receive routine: one character from the line (or one whole escape
// sequence) to the screen and the receive history per call.
#pragma once

#include <string>

#include "terminal/terminal_context.h"

namespace korvex::terminal {

// Text returned when the carrier was lost; also appended to the history.
inline constexpr const char* kCarrierLostText = "CARRIER LOST";

// One step of reception. Returns "" when nothing was taken, for a NUL and
// for an interpreted escape sequence; "CARRIER LOST" when the carrier
// dropped; otherwise what was received: the character, the spaces a TAB moved
// over, or an abandoned escape sequence as shown. A sequence is gathered for
// at most 2.5 seconds after its ESC.
std::string receive_step(TerminalContext& t);

}  // namespace korvex::terminal
