// The keyboard poll of the terminal's loops.
#pragma once

#include <string>

#include "ui/ui_context.h"

namespace korvex::terminal {

// One poll without waiting: the key waiting (one character, or NUL and the
// scan code), else with a mouse a click turned into a key, else "". Every call
// counts one keyboard poll for the seed pool.
std::string read_key(ui::UiContext& ui);

}  // namespace korvex::terminal
