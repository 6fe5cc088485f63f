// Chat mode: the screen split for a typed conversation over the open line.
//
//   rows 1-20   THEM: the received text, shown by the receive routine
//   row 21      the divider with the keys to leave and to play back
//   rows 22-24  YOU: the line being typed (columns 1-75) and the help box
//   row 25      the start time, the capture state and the running clock
//
// A line is sent whole with Enter (or with a macro, Alt-1 ... Alt-0). Alt-B
// pages through everything the receive ring still holds, Alt-C captures the
// received text to a file, Alt-H or F1 opens the documentation, Alt-S a
// shell, Alt-W leaves (sending "/ECHO" and a CR, which tells a chatting far
// side that its echo is back).
//
// While nothing happens the loop sleeps until a key, a received byte or the
// next second of the clock.
#pragma once

#include "chat/chat_context.h"

namespace korvex::chat {

// Runs until Alt-W. Afterwards the working area is rows 1-24 again, cleared,
// with the cursor at its top left; the capture file chat opened is closed.
void chat_mode(ChatContext& c);

}  // namespace korvex::chat
