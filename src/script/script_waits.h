// The waits of a script: DELAY, and WAIT and SAVE with their texts, their
// time-out and the carrier watch. Every wait keeps the receive routine
// running, so what arrives is shown as it comes, and serves the key events
// (help, quit) between its steps; other keys wait for the script's end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "terminal/terminal_context.h"

namespace korvex::script {

// What a WAIT or SAVE waits for: the end of the receive history reading one
// of the texts (an empty text is there at once; one longer than the history
// never is), within the time-out.
struct WaitTexts {
  std::vector<std::string> texts;
  int64_t timeout_tenths = 660;
};

// The argument of WAIT or SAVE, codes already expanded: up to three parts
// split at "-OR-" (in any case); the third part is the rest of the
// argument, further "-OR-" included. The second and third part give the
// time-out in tenths of a second (the first number in them) instead of a
// text when they begin with "#"; the later one counts.
WaitTexts parse_wait_texts(drivers::Toolbox& tb, const std::string& argument);

// Waits until one of the texts has arrived. Each turn takes one step of
// reception and then looks: past the time-out, or with the carrier gone, the
// wait has failed (also when the text came in the same step). A `record`
// file (0 for none) receives every character taken with a code above 31 and
// every CR and LF; once a write fails, nothing more is written and the file
// is no longer `record`'s. True when the wait failed.
bool wait_for_texts(terminal::TerminalContext& t, const WaitTexts& wait,
                    machine::FileHandle& record);

// Waits until more than the tenths have passed, with reception going on.
// The wait ends early when the carrier is gone: nothing can arrive any more,
// and the next WAIT or SAVE ends the script.
void delay_tenths(terminal::TerminalContext& t, uint32_t tenths);

}  // namespace korvex::script
