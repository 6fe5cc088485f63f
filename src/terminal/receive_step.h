// The receive routine in its two forms, both over the receive parser: one
// character from the line (or one whole escape sequence) per call for the
// loops that look at each character, and whatever the ring holds at once,
// without waiting, for the main loop.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/receive_request.h"
#include "terminal/terminal_context.h"

namespace korvex::terminal {

// Text returned when the carrier was lost; also appended to the history.
inline constexpr const char* kCarrierLostText = "CARRIER LOST";

// One step of reception. Returns "" when nothing was taken, for a NUL and
// for an interpreted escape sequence; "CARRIER LOST" when the carrier
// dropped; otherwise what was received: the character, the spaces a TAB moved
// over, or an abandoned escape sequence as shown. A sequence begun here or
// left unfinished by receive_waiting is awaited here, for at most 2.5
// seconds after its ESC. What a byte asks for is carried out before the step
// returns; an answer goes out paced, the step waiting for it.
std::string receive_step(TerminalContext& t);

// What one receive_waiting did.
struct ReceivedBatch {
  // Bytes were used, a sequence was given up or the carrier loss reported.
  bool took = false;
  // What the last byte used asks for; None when nothing. The caller carries
  // it out (carry_out, or sends the answer) before it feeds on.
  ReceiveRequest request;
};

// Feeds the receive parser the bytes waiting in the ring, without waiting:
// until the ring is empty, a byte asks for something (the feed stops after
// it) or the monotonic millisecond `until_ms` has passed (at least one
// block is fed). A sequence whose time ran out is given up first; a sequence
// still unfinished stays for the next call (its deadline:
// gathering_deadline_ms). With the ring empty and no sequence awaited, the
// carrier loss is reported as receive_step reports it. The texts the steps
// would have returned are appended to `texts` when it is given.
ReceivedBatch receive_waiting(TerminalContext& t, int64_t until_ms, std::string* texts = nullptr);

}  // namespace korvex::terminal
