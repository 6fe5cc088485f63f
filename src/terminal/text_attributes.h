// ESC [ ... m: the ANSI attribute parameters mapped onto PC text attributes.
#pragma once

#include <cstdint>
#include <span>

#include "drivers/screen_toolbox.h"
#include "ui/screen_state.h"

namespace korvex::terminal {

// ANSI colour index (0 black ... 7 white) to PC colour.
constexpr uint8_t kAnsiToPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Applies the parameters in turn to `TextAttr` (no parameters count as the
// single parameter 0). Blinking is switched off on the screen afterwards, so
// bit 7 shows a bright background.
void apply_attributes(drivers::Toolbox& tb, ui::ScreenState& screen,
                      std::span<const int16_t> params, int16_t& escape_state);

}  // namespace korvex::terminal
