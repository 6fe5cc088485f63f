// The receive parser: received bytes to the screen, the receive history and
// the escape interpreter, fed whatever has arrived and keeping an unfinished
// escape sequence (TerminalState::gathering) from one feed to the next.
//
// A feed never waits. The time rule of a sequence (given up 2.5 seconds after
// its ESC, shown as text; one second for the character after ESC ( or ESC ))
// is a deadline the caller sleeps towards (gathering_deadline_ms) and then
// acts on (give_up_if_due), so that keys, the clock and the screen go on
// while the far side leaves a sequence unfinished.
//
// Every byte is handled as one step of the receive routine would handle it:
// the same screen, history, escape state and returned texts, whether the
// bytes come one at a time or in blocks split anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "terminal/receive_request.h"
#include "terminal/terminal_context.h"

namespace korvex::terminal {

// Tenths of a second a sequence may take to arrive after its ESC, and the
// wait for the character named after "(" or ")".
inline constexpr int64_t kSequenceTenths = 25;
inline constexpr int64_t kDesignationTenths = 10;

// Feeds bytes as the line gave them (HighBitMask is applied here), at the
// monotonic tenth `now`. Stops after a byte that asks for something, which
// is then in `request` (it must be None on entry). The texts the receive
// step returns (characters, a TAB's spaces, abandoned sequences) are
// appended to `texts` when it is given. Returns how many bytes were used:
// all of them unless a request stopped the feed.
size_t receive_feed(TerminalContext& t, std::span<const uint8_t> bytes, int64_t now,
                    ReceiveRequest& request, std::string* texts = nullptr);

// A sequence (or the character after a designation) is still awaited.
inline bool gathering(const TerminalState& st) {
  return st.gathering.mode != Gathering::Mode::None;
}
// Whether the awaited sequence takes a byte that comes at `now`; a byte
// that comes later ends it first (receive_feed does that itself).
bool gathering_takes_byte(const TerminalState& st, int64_t now);
// Whether the time of the awaited sequence ran out before `now`.
bool gathering_ran_out(const TerminalState& st, int64_t now);
// The monotonic millisecond from which the awaited sequence has run out;
// none when nothing is awaited.
std::optional<int64_t> gathering_deadline_ms(const TerminalState& st);

// Gives the awaited sequence up when its time ran out before `now`: shown as
// text, kept in the history and appended to `texts` (a designation ends
// silently). True when it was given up.
bool give_up_if_due(TerminalContext& t, int64_t now, std::string* texts = nullptr);
// Gives it up whatever the time; the text it showed, "" when none.
std::string give_up(TerminalContext& t);

}  // namespace korvex::terminal
