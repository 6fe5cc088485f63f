// The keyboard poll of the terminal's loops.
#pragma once

#include <string>

#include "ui/mouse_input.h"
#include "ui/ui_context.h"

namespace korvex::terminal {

// One poll without waiting: the key waiting (one character, or NUL and the
// scan code; "" when it was served as a key event), else with a mouse a
// click turned into a key, else "". Every call counts one keyboard poll for
// the seed pool. `click`, when given, tells
// whether the key came from a click and where it was made.
std::string read_key(ui::UiContext& ui, ui::Click* click = nullptr);

}  // namespace korvex::terminal
