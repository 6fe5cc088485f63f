// Saving and restoring the working area around a dialog, and the text
// snapshot of the screen.
#pragma once

#include <string>

#include "ui/ui_context.h"

namespace korvex::ui {

// The working area (rows ScrollTop + 1 .. TerminalRows, all columns) as a
// saved rectangle, with the terminal cursor of the moment.
struct SavedScreen {
  drivers::CursorWord cursor = 0;
  std::string buffer;
};

SavedScreen save_screen(UiContext& ui);
// Puts the working area back where it was taken from, empties the buffer,
// redraws the key bar and restores `CursorPos` and the BIOS cursor. An empty
// buffer restores no cells.
void restore_screen(UiContext& ui, SavedScreen& saved);

// Appends the text of rows 1-24 (each row's 80 characters and CR LF), then
// one more CR LF, to the file; the file is created when missing.
void snapshot_screen(UiContext& ui, const std::string& file_name);

}  // namespace korvex::ui
