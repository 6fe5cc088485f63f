// The protocol menu: the eight protocols lettered A-H in a box.
#pragma once

#include <string>
#include <vector>

#include "ui/ui_context.h"

namespace korvex::transfer {

// Shows the menu with `current` highlighted and returns the protocol chosen;
// Esc chooses the last one, ASCII. For a driver protocol (1-7) the ninth
// key-bar label becomes its name; ASCII leaves that label as it was. The
// working area is put back afterwards.
int choose_protocol(ui::UiContext& ui, const std::vector<std::string>& names, int current);

}  // namespace korvex::transfer
