// String output of the terminal at `CursorPos` in `TextAttr`.
#pragma once

#include <string>

#include "ui/ui_context.h"

namespace korvex::ui {

// Prints the text at `CursorPos` and moves `CursorPos` past it. Above row 24,
// without a TAB and with direct video allowed the BIOS write-string service
// does it in one call; otherwise the BIOS teletype path in the window of rows
// 1-24, which also scrolls. An empty text does nothing.
void terminal_print(UiContext& ui, const std::string& text);

}  // namespace korvex::ui
