// Putting the modem into command mode and sending the init commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/terminal_context.h"

namespace korvex::modem {

// At most this many commands are taken from an init string; the markers
// after the tenth command and what follows them are ignored.
constexpr size_t kMaxInitCommands = 10;

// The commands of an init string, each ending in CR: the string upper-cased
// and trimmed, a final "^M" added when missing, split at every "^M" (an empty
// piece is a bare CR), leading spaces of each piece removed.
std::vector<std::string> split_init_commands(const std::string& init);

// The init string that also arms auto-answer: "^M" added when it holds none,
// then "ATS0=1^M".
std::string auto_answer_init_string(const std::string& init);

// Clears the work area, announces the sequence, sends "+++" and then each
// command, waiting for its echo (1 s) and "OK" CR (2 s); sets done to -1.
// A silent modem costs 3 seconds per command and nothing more.
void modem_init(terminal::TerminalContext& t, const std::string& init, int16_t& done);

}  // namespace korvex::modem
