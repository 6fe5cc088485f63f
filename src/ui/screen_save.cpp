/*
 * Copies the working area's cells and the terminal cursor into a SavedScreen and puts them back,
 * and appends the screen's text to a file. Save and restore hide the pointer around the copy,
 * since it is drawn into the cells.
 */
#include "ui/screen_save.h"

#include <algorithm>

#include "ui/key_bar.h"
#include "ui/mouse_input.h"

namespace korvex::ui {

SavedScreen save_screen(UiContext& ui) {
  const ScreenState& s = ui.screen;
  SavedScreen saved;
  saved.cursor = s.CursorPos;
  hide_pointer(ui);
  saved.buffer.assign(size_t(std::max(s.TerminalRows - s.ScrollTop, 0)) * 160 + 4, ' ');
  ui.tb.screen_save_rect(saved.buffer, 80, s.TerminalRows, 1, s.ScrollTop + 1, s.VideoSegment);
  show_pointer(ui);
  return saved;
}

void restore_screen(UiContext& ui, SavedScreen& saved) {
  ScreenState& s = ui.screen;
  hide_pointer(ui);
  // ScrollTop is read afresh here, so it must equal its value at the save for the cells to land
  // where they came from.
  ui.tb.screen_restore_rect(saved.buffer, 1, s.ScrollTop + 1, s.VideoSegment);
  show_pointer(ui);
  saved.buffer.clear();
  draw_key_bar(ui);
  s.CursorPos = saved.cursor;
  ui.tb.cursor_set(saved.cursor);
}

void snapshot_screen(UiContext& ui, const std::string& file_name) {
  std::string text;
  ui.tb.screen_rect_text(text, 80, 24, 1, 1, ui.screen.VideoSegment);
  machine::Dos& dos = ui.machine().dos;
  const machine::FileHandle file = dos.open(file_name, machine::FileMode::Append);
  if (file == 0) return;  // the failure has been reported
  dos.write(file, text + "\r\n");
  dos.close(file);
}

}  // namespace korvex::ui
