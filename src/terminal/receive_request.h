// What received bytes ask of the terminal beyond the screen: a voice command
// (ESC [ n V), the download a ZMODEM header starts, an answer to a status
// request. The receive parser only finds them and stops; its caller carries
// them out before it feeds on, so that what follows (voice, a transfer) finds
// the ring as the sequence left it.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_context.h"

namespace korvex::terminal {

struct ReceiveRequest {
  enum class Kind : uint8_t { None, Voice, Download, Answer };
  Kind kind = Kind::None;
  // Voice: the sequence's first two parameters (P1 is 0-4) and the cursor
  // (1-based) the interpreter left, where the cursor is put back afterwards.
  int p1 = 0;
  int p2 = 0;
  int row = 0;
  int column = 0;
  // Answer: the text for the far side, to be sent paced.
  std::string answer;
};

// Carries out a voice command (through the voice commands, the cursor put
// back afterwards) or the download (the screen saved around the receive
// driver). An answer is its sender's; None does nothing.
void carry_out(TerminalContext& t, const ReceiveRequest& request);

}  // namespace korvex::terminal
