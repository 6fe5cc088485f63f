/*
 * Draws one-line messages on row 1 and lets callers save and put back both cursors, the BIOS one
 * and CursorPos.
 */
#include "voice/voice_messages.h"

#include "ui/widgets.h"

namespace korvex::voice {

void show_message(ui::UiContext& ui, const std::string& text, bool bright) {
  if (bright) ui.screen.TextAttr ^= kBright;
  ui::show_centered(ui, text, kMessageRow);
  // The second XOR undoes the first; a TextAttr that already has the bit is drawn without it.
  if (bright) ui.screen.TextAttr ^= kBright;
}

KeptCursor keep_cursor(ui::UiContext& ui) {
  return {ui.tb.cursor_get(), ui.screen.CursorPos};
}

void restore_cursor(ui::UiContext& ui, const KeptCursor& kept) {
  ui.screen.CursorPos = kept.terminal;
  ui.tb.cursor_set(kept.bios);
}

void set_cursor(ui::UiContext& ui, int row, int column) {
  ui.screen.CursorPos = ui.tb.cursor_word(row, column, ui.screen.TerminalRows);
  ui.tb.cursor_set(ui.screen.CursorPos);
}

}  // namespace korvex::voice
