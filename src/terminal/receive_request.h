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
  // Download: the byte that completed the header was already waiting when
  // the last automatic download ended (download_start.h). Set by whoever
  // took the byte from the ring.
  bool behind_download = false;
};

// Carries out a voice command (through the voice commands, the cursor put
// back afterwards) or the download (start_download: the screen saved around
// the receive driver, unless the start is to be text only). An answer is
// its sender's; None does nothing.
void carry_out(TerminalContext& t, const ReceiveRequest& request);

}  // namespace korvex::terminal
