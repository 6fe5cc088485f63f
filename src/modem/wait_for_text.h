// Waiting for the modem's echo and answers.
#pragma once

#include <string_view>

#include "terminal/terminal_context.h"

namespace korvex::modem {

// Returns as soon as the receive history ends with the text, or once the
// time-out has passed; meanwhile every received byte is shown. Text already
// ending the history satisfies the wait at once; an empty text returns at
// once. Measured on the monotonic clock. The key events (help, quit) are
// served meanwhile.
void wait_for_text(terminal::TerminalContext& t, std::string_view text, int seconds);

}  // namespace korvex::modem
