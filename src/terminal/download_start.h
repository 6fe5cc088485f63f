// The download that an incoming ZMODEM header starts by itself, and what
// keeps a far side from starting one download after another with a stream
// of headers: one start pattern starts at most one download. A pattern
// completed by a byte that was already waiting in the ring when the last
// automatic download ended (it came behind the one that started it, or
// while it started) is shown as text only, and so is every pattern for
// kDownloadHoldOffTenths after an automatic download that failed (the
// driver failed, was stopped, received nothing or could not be run). A
// header that arrives later, or after a download that succeeded, starts
// the next download as usual.
#pragma once

#include <cstdint>

#include "terminal/terminal_context.h"

namespace korvex::terminal {

// Tenths of a second after a failed automatic download in which start
// patterns start nothing (on the session's clock).
inline constexpr int64_t kDownloadHoldOffTenths = 50;

// Asked before a byte is taken: whether it was waiting when the last
// automatic download ended.
bool next_byte_behind_download(TerminalContext& t);
// The same for the byte taken last (by a reader that takes bytes in blocks).
bool last_byte_behind_download(TerminalContext& t);

// A byte (`behind` as next_byte_behind_download said) completed a start
// pattern: runs the receive driver with the screen saved and restored,
// unless the pattern is to be text only.
void start_download(TerminalContext& t, bool behind);

}  // namespace korvex::terminal
