#include "transfer/driver_runner.h"

#include "transfer/command_lines.h"
#include "ui/mouse_input.h"
#include "ui/terminal_output.h"
#include "ui/widgets.h"
#include "utilities/path_entry.h"

namespace korvex::transfer {

namespace {

constexpr int kHintRow = 22;
constexpr size_t kOutcomeWidth = 79;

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
  outcome_ = launcher_.last_line();
  // What went wrong stays on the screen until the user has seen it.
  if (!succeeded && !launcher_.failure_shown()) ui::pause_for_key(ui_);

  // A root ("C:\\") is short enough to mean just its drive to the change
  // of directory; the root itself is what was current.
  utilities::change_to_directory(ui_, previous);
  if (previous.size() <= 3) ui_.machine().dos.change_dir(previous);
  ui::show_pointer(ui_);
  return succeeded;
}

void DriverRunner::show_outcome() {
  if (outcome_.empty()) return;
  ui::ScreenState& s = ui_.screen;
  // One row, over whatever the row held (a transfer's opening bytes shown
  // as text, say), without reaching the last column, which would wrap.
  std::string line = outcome_.substr(0, kOutcomeWidth);
  line.resize(kOutcomeWidth, ' ');
  outcome_.clear();
  s.CursorPos = drivers::make_cursor(drivers::cursor_word_row(s.CursorPos), 0);
  ui_.tb.cursor_set(s.CursorPos);
  ui::terminal_print(ui_, line + "\r\n");
  ui_.tb.present();
}

}  // namespace korvex::transfer
