// The voice features' messages, centred on row 1, and the cursor around
// them.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/screen_toolbox.h"
#include "ui/ui_context.h"

namespace korvex::voice {

constexpr int kMessageRow = 1;
// XORed into TextAttr for a bright message.
constexpr uint8_t kBright = 8;

// Shows the text centred on row 1; a bright message has TextAttr XOR 8 for
// the time it is drawn.
void show_message(ui::UiContext& ui, const std::string& text, bool bright = false);

// The cursor before a message: the BIOS cursor and the terminal's own
// (CursorPos), which the message moves.
struct KeptCursor {
  drivers::CursorWord bios = 0;
  drivers::CursorWord terminal = 0;
};
KeptCursor keep_cursor(ui::UiContext& ui);
void restore_cursor(ui::UiContext& ui, const KeptCursor& kept);

// Inside the escape interpreter: the cursor goes to the interpreter's row and
// column (1-based), and CursorPos with it.
void set_cursor(ui::UiContext& ui, int row, int column);

}  // namespace korvex::voice
