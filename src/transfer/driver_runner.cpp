#include "transfer/driver_runner.h"

#include "transfer/command_lines.h"
#include "ui/mouse_input.h"
#include "ui/terminal_output.h"
#include "utilities/path_entry.h"

namespace korvex::transfer {

namespace {

constexpr int kHintRow = 22;

}  // namespace

void enter_download_dir(ui::UiContext& ui, const std::string& download_path, std::string& saved) {
  saved = ui.machine().dos.current_dir();
  utilities::change_to_directory(ui, download_path);
}

bool DriverRunner::run_transfer_driver() {
  ui::hide_pointer(ui_);
  ui::ScreenState& s = ui_.screen;
  ui_.tb.screen_put_char(0, 24, 7, '\f', s.VideoSegment, s.CursorPos, s.CompatibleVideo);
  s.CursorPos = drivers::make_cursor(0, 0);
  ui_.tb.cursor_set(s.CursorPos);
  std::string previous;
  enter_download_dir(ui_, download_path_, previous);

  s.CursorPos = drivers::make_cursor(kHintRow - 1, 0);
  ui_.tb.cursor_set(s.CursorPos);
  ui::terminal_print(ui_, kNukeHint);
  ui_.tb.present();

  const bool succeeded = launcher_.run_driver(driver_arguments(receive_command_));

  // A root ("C:\\") is short enough to mean just its drive to the change
  // of directory; the root itself is what was current.
  utilities::change_to_directory(ui_, previous);
  if (previous.size() <= 3) ui_.machine().dos.change_dir(previous);
  ui::show_pointer(ui_);
  return succeeded;
}

}  // namespace korvex::transfer
