// The shell escape.
#include "utilities/dos_shell.h"

#include "ui/mouse_input.h"
#include "ui/screen_save.h"
#include "ui/terminal_output.h"
#include "utilities/path_entry.h"

namespace korvex::utilities {

void dos_shell(ui::UiContext& ui, const std::string& download_path, const ShellRunner& run_shell) {
  ui::ScreenState& s = ui.screen;
  ui::hide_pointer(ui);
  ui::SavedScreen saved = ui::save_screen(ui);
  // The working area alone leaves out the rows a split screen keeps outside
  // it; the whole page comes back at the end so nothing looks different.
  std::string page;
  ui.tb.screen_save_rect(page, 80, 25, 1, 1, s.VideoSegment);

  machine::Dos& dos = ui.machine().dos;
  const std::string before = dos.current_dir();
  change_to_directory(ui, download_path);

  // What "CLS" does: the whole screen blank in light grey, cursor home.
  s.CursorPos = ui.tb.screen_put_char(0, 24, 7, 12, s.VideoSegment, 0, s.CompatibleVideo);
  s.CursorPos = drivers::make_cursor(0, 0);
  ui.tb.cursor_set(s.CursorPos);
  const uint8_t attr = s.TextAttr;
  s.TextAttr = 7;
  ui::terminal_print(ui, "Type EXIT to return to VOXMURE VOICE TERMINAL\r\n");
  s.TextAttr = attr;
  ui.tb.present();

  if (run_shell) run_shell(dos.current_dir());
  // The terminal goes on where it was: the connect scripts, the capture
  // files and every other name without a directory are found as before. (A
  // drive's root is changed to by name: change_to_directory would leave the
  // drive at its own current directory.)
  change_to_directory(ui, before);
  if (dos.current_dir() != before) dos.change_dir(before);

  ui::restore_screen(ui, saved);
  ui.tb.screen_restore_rect(page, 1, 1, s.VideoSegment);
  ui::show_pointer(ui);
}

}  // namespace korvex::utilities
